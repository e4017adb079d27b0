// The platform's share of a tick: single status-screen fields printed into the console grid,
// and the chip's pointer and data ports written in turn over the system bus with the devices
// of a PC attached (the timer, the interrupt controller, the card) and a listener that only
// watches byte writes, as the render's does.
#include <benchmark/benchmark.h>

#include "pc/console_grid.h"
#include "pc/io_bus.h"
#include "platform/console.h"
#include "support/chip_registers.h"

namespace {

void BM_ConsolePrintNumber(benchmark::State& state) {
  pc::console_reset();
  int value = 0;
  for (auto _ : state) {
    console_goto(55, 25);
    console_printf("%03d", value);
    value = (value + 1) & 0xFF;
  }
  benchmark::DoNotOptimize(pc::console_grid().cells[24][55]);
}
BENCHMARK(BM_ConsolePrintNumber);

void BM_ConsolePrintEffectName(benchmark::State& state) {
  pc::console_reset();
  const char* const names[2] = {"Tone Porta. + Vol. Slide", "Set Speed/BPM           "};
  int which = 0;
  for (auto _ : state) {
    console_goto(5, 3);
    console_printf("%s", names[which]);
    which ^= 1;
  }
  benchmark::DoNotOptimize(pc::console_grid().cells[2][5]);
}
BENCHMARK(BM_ConsolePrintEffectName);

// Claims a range of ports and keeps the last word written.
class Ports final : public pc::IoDevice {
 public:
  Ports(WORD first, WORD last) : first_(first), last_(last) {}
  bool claims(WORD port) const override { return port >= first_ && port <= last_; }
  WORD in16(WORD) override { return value; }
  void out16(WORD, WORD v) override { value = v; }
  void out8(WORD, BYTE v) override { value = v; }
  WORD value = 0;

 private:
  WORD first_;
  WORD last_;
};

class ByteWatcher final : public pc::BusListener {
 public:
  void transfer(pc::Transfer, WORD, WORD value) override { last = value; }
  unsigned transfer_kinds() const override { return pc::transfer_bit(pc::Transfer::out8); }
  WORD last = 0;
};

void BM_ChipPortsInTurn(benchmark::State& state) {
  Ports timer(0x40, 0x43);
  Ports controller(0x20, 0x21);
  Ports card(0x620, 0xE23);
  pc::IoBus& bus = pc::system_bus();
  for (Ports* device : {&timer, &controller, &card}) bus.attach(*device);
  ByteWatcher watcher;
  bus.add_listener(watcher);
  test::ChipRegisters<test::BusTransfers> registers({}, test::standard620);
  WORD value = 0;
  for (auto _ : state) registers.write(0x1803, test::standard620.data1, value++);
  bus.remove_listener(watcher);
  for (Ports* device : {&timer, &controller, &card}) bus.detach(*device);
  benchmark::DoNotOptimize(card.value);
  state.SetItemsProcessed(2 * static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ChipPortsInTurn);

}  // namespace
