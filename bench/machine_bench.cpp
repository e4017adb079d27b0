// The cost of the machine's clock: what one port transfer costs with the clock on the bus
// against the bare bus, and how fast time runs offline between timer interrupts when nothing
// else happens (no chip, so only the clock, the timer and the interrupt delivery count).
#include <benchmark/benchmark.h>

#include "host/machine.h"
#include "pc/io_bus.h"
#include "platform/interrupts.h"
#include "platform/port_io.h"

namespace {

constexpr WORD free_port = 0x300;

host::Settings without_chip() {
  host::Settings settings;
  settings.has_chip = false;
  settings.audio = host::Settings::Audio::none;
  return settings;
}

void BM_TransferOnTheBareBus(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(port_in16(free_port));
}
BENCHMARK(BM_TransferOnTheBareBus);

// Includes the frames (one every 22.7 transfers, handed to the sink) and the 18.2 Hz system
// ticks that fall meanwhile.
void BM_TransferWithTheClock(benchmark::State& state) {
  host::Machine machine(without_chip());
  std::uint64_t sunk = 0;
  machine.set_frame_sink([&](const std::int16_t*, std::uint32_t frames) { sunk += frames; });
  for (auto _ : state) benchmark::DoNotOptimize(port_in16(free_port));
  benchmark::DoNotOptimize(sunk);
  state.counters["frames"] = static_cast<double>(machine.frames());
}
BENCHMARK(BM_TransferWithTheClock);

// One second of machine time at a timer of 125 BPM (50 interrupts, each acknowledged).
void acknowledge() { port_out8(0x20, 0x20); }

void BM_OfflineSecondAt125Bpm(benchmark::State& state) {
  host::Machine machine(without_chip());
  set_timer_vector(acknowledge);
  port_out8(0x43, 0x34);
  port_out8(0x40, 0x37);
  port_out8(0x40, 0x5D);
  std::uint64_t sunk = 0;
  machine.set_frame_sink([&](const std::int16_t*, std::uint32_t frames) { sunk += frames; });
  for (auto _ : state) machine.run_until_frame(machine.frames() + 44100);
  benchmark::DoNotOptimize(sunk);
  state.SetItemsProcessed(state.iterations() * 44100);
}
BENCHMARK(BM_OfflineSecondAt125Bpm);

}  // namespace
