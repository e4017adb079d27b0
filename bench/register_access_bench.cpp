// The cost of one register access on the system bus (no device claims the ports, so this is
// the program's own share plus the bus routing): the tick engine makes up to about forty such
// accesses per tick from inside the timer interrupt.
#include <benchmark/benchmark.h>

#include "hardware/fm_and_sends.h"
#include "hardware/register_access.h"

namespace {

void use_standard_ports() {
  awe32BaseAddx[0] = 0x620;
  awe32BaseAddx[1] = 0xA20;
  awe32BaseAddx[2] = 0xE20;
}

void BM_RegW(benchmark::State& state) {
  use_standard_ports();
  WORD value = 0;
  for (auto _ : state) awe32RegW(value++, 0x1803);  // IFATN of voice 3
}
BENCHMARK(BM_RegW);

void BM_RegDW(benchmark::State& state) {
  use_standard_ports();
  DWORD value = 0;
  for (auto _ : state) awe32RegDW(value++, 0x7003);  // CSL of voice 3
}
BENCHMARK(BM_RegDW);

void BM_RegRW(benchmark::State& state) {
  use_standard_ports();
  for (auto _ : state) benchmark::DoNotOptimize(awe32RegRW(0x161B));  // WC
}
BENCHMARK(BM_RegRW);

void BM_SetChorusLevel(benchmark::State& state) {
  use_standard_ports();
  BYTE level = 0;
  for (auto _ : state) awe32SetChorusLevel(3, level++);
}
BENCHMARK(BM_SetChorusLevel);

}  // namespace
