#pragma once
// Port input and output on DOS: the in and out instructions themselves, inline, so that the
// sample upload's word per byte and the tick's voice writes cost no call each. Each one is a
// compiler barrier ("memory"), as the call it replaces was: what the timer interrupt reads is
// stored where the program's order puts it. Same interface as the other builds.
#include "platform/types.h"

inline WORD port_in16(WORD port) {
  WORD value = 0;
  asm volatile("inw %w1, %w0" : "=a"(value) : "Nd"(port) : "memory");
  return value;
}

inline void port_out16(WORD port, WORD value) { asm volatile("outw %w0, %w1" : : "a"(value), "Nd"(port) : "memory"); }

inline void port_out8(WORD port, BYTE value) { asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port) : "memory"); }
