// Ports by in and out.
#include "platform/port_io.h"

// Out of line on purpose: one transfer per call, each ending its instruction sequence.

[[gnu::noinline]] WORD port_in16(WORD port) {
  WORD value = 0;
  asm volatile("inw %w1, %w0" : "=a"(value) : "Nd"(port));
  return value;
}

[[gnu::noinline]] void port_out16(WORD port, WORD value) { asm volatile("outw %w0, %w1" : : "a"(value), "Nd"(port)); }

[[gnu::noinline]] void port_out8(WORD port, BYTE value) { asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port)); }
