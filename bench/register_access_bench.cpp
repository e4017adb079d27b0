// The cost of one register access on the system bus (no device claims the ports, so this is
// the program's own share plus the bus routing), and of the card's start-up on the emulated
// chip.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "emu8000/emu8000.h"
#include "hardware/card_setup.h"
#include "hardware/fm_and_sends.h"
#include "hardware/register_access.h"
#include "pc/io_bus.h"
#include "support/chip_registers.h"

namespace {

void BM_RegW(benchmark::State& state) {
  test::use_card_ports();
  WORD value = 0;
  for (auto _ : state) awe32RegW(value++, 0x1803);  // IFATN of voice 3
}
BENCHMARK(BM_RegW);

void BM_RegDW(benchmark::State& state) {
  test::use_card_ports();
  DWORD value = 0;
  for (auto _ : state) awe32RegDW(value++, 0x7003);  // CSL of voice 3
}
BENCHMARK(BM_RegDW);

void BM_RegRW(benchmark::State& state) {
  test::use_card_ports();
  for (auto _ : state) benchmark::DoNotOptimize(awe32RegRW(0x161B));  // WC
}
BENCHMARK(BM_RegRW);

void BM_SetChorusLevel(benchmark::State& state) {
  test::use_card_ports();
  BYTE level = 0;
  for (auto _ : state) awe32SetChorusLevel(3, level++);
}
BENCHMARK(BM_SetChorusLevel);

}  // namespace

namespace {

// Detection and the whole initialisation against the emulated chip (28672 kB of sound memory),
// with every transfer taking 1 µs of bus time and the chip rendering the frames that elapse.
class MicrosecondClock final : public pc::BusClock {
 public:
  explicit MicrosecondClock(emu::Emu8000& chip) : chip_(chip) {}
  void transfer_done() override {
    const std::uint64_t due = ++microseconds_ * 44100 / 1000000;
    if (due > frames_) {
      chip_.render(nullptr, static_cast<std::uint32_t>(due - frames_));
      frames_ = due;
    }
  }

 private:
  emu::Emu8000& chip_;
  std::uint64_t microseconds_ = 0;
  std::uint64_t frames_ = 0;

 public:
  std::uint64_t microseconds() const { return microseconds_; }
};

void BM_DetectAndInitialise(benchmark::State& state) {
  for (auto _ : state) {
    emu::Emu8000 chip(emu::ChipOptions{});
    MicrosecondClock clock(chip);
    pc::system_bus().attach(chip);
    pc::system_bus().set_clock(&clock);
    benchmark::DoNotOptimize(awe32Detect(0x620));
    benchmark::DoNotOptimize(awe32InitHardware());
    pc::system_bus().set_clock(nullptr);
    pc::system_bus().detach(chip);
    state.counters["bus_ms"] = static_cast<double>(clock.microseconds()) / 1000.0;  // machine time
  }
}
BENCHMARK(BM_DetectAndInitialise)->Unit(benchmark::kMillisecond);

}  // namespace
