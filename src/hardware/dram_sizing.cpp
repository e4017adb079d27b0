// The sample DRAM begins at word 0x200000. A test pattern at its start must read back; then
// probes every 0x20000 words find its end, either where a probe no longer reads back or where
// its writes wrap round onto the start of DRAM.
#include "hardware/dram_sizing.h"

#include "hardware/emu8000_registers.h"
#include "hardware/register_access.h"

namespace {

constexpr DWORD dram_start = 0x200000;
constexpr DWORD probe_step = 0x20000;
constexpr DWORD last_probe = 0xFF8000;
constexpr WORD start_pattern[3] = {0xFFFF, 0xAAAA, 0x5555};
constexpr WORD probe_word = 0x1234;

// Sets the read address; the first word read after that is stale and thrown away.
void start_reading(DWORD address) {
  awe32RegDW(address, SMALR);
  awe32RegRW(SMLD);
}

bool start_pattern_reads_back() {
  start_reading(dram_start);
  for (WORD expected : start_pattern)
    if (awe32RegRW(SMLD) != expected) return false;
  return true;
}

bool probe_passes(DWORD address) {
  awe32RegDW(address, SMALW);
  for (int i = 0; i < 3; ++i) awe32RegW(probe_word, SMLD);

  start_reading(dram_start);
  if (awe32RegRW(SMLD) != start_pattern[0]) return false;  // the probe wrapped onto the start

  start_reading(address);
  for (int i = 0; i < 3; ++i)
    if (awe32RegRW(SMLD) != probe_word) return false;
  return true;
}

}  // namespace

DWORD awe32SizeDram() {
  awe32RegDW(dram_start, SMALW);
  for (WORD word : start_pattern) awe32RegW(word, SMLD);
  if (!start_pattern_reads_back()) return 0;

  DWORD dramsize = dram_start + probe_step;
  while (dramsize <= last_probe && probe_passes(dramsize)) dramsize += probe_step;
  return dramsize - dram_start;
}
