// Register access by ID: the pointer goes to the Pointer port, then one data port (or two for
// a 32-bit register) is read or written. Every operation is one access and runs with
// interrupts held off, so a timer tick can never fall between a pointer and its data.
#include "hardware/register_access.h"

#include "hardware/emu8000_registers.h"
#include "platform/interrupts.h"
#include "platform/port_io.h"

WORD awe32BaseAddx[3] = {0, 0, 0};

namespace {

constexpr WORD wc_still_reads = 0x4000;

void write_pointer(WORD wReg) { port_out16(awe32PointerPort(), awe32Pointer(wReg)); }

}  // namespace

void awe32RegW(WORD wData, WORD wReg) {
  interrupts_off();
  write_pointer(wReg);
  port_out16(awe32DataPort(wReg), wData);
  interrupts_on();
}

WORD awe32RegRW(WORD wReg) {
  interrupts_off();
  write_pointer(wReg);
  const WORD value = port_in16(awe32DataPort(wReg));
  interrupts_on();
  return value;
}

void awe32RegDW(DWORD dwData, WORD wReg) {
  interrupts_off();
  write_pointer(wReg);
  const WORD port = awe32DwordPort(wReg);
  port_out16(port, static_cast<WORD>(dwData & 0xFFFF));
  port_out16(static_cast<WORD>(port + 2), static_cast<WORD>(dwData >> 16));
  interrupts_on();
}

DWORD awe32RegRDW(WORD wReg) {
  interrupts_off();
  write_pointer(wReg);
  const WORD port = awe32DwordPort(wReg);
  const DWORD low = port_in16(port);
  const DWORD high = port_in16(static_cast<WORD>(port + 2));
  interrupts_on();
  return (high << 16) | low;
}

// Waits for the sample counter to reach its value now + wData. The test is for equality only:
// the counter moves by one at a time, so every value is seen. A counter that reads the same
// 0x4000 times in a row does not run, and the wait ends at once.
void wc_wait(WORD wData) {
  const WORD target = static_cast<WORD>(awe32RegRW(WC) + wData);
  for (;;) {
    const WORD seen = awe32RegRW(WC);
    if (seen == target) return;
    WORD reads = 0;
    WORD now = seen;
    while (now == seen && reads < wc_still_reads) {
      now = awe32RegRW(WC);
      ++reads;
    }
    if (now == seen) return;
  }
}
