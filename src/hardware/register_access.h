#pragma once
// EMU8000 register access through the card's ports, by register ID (emu8000_registers.h).
#include "platform/types.h"

extern WORD awe32BaseAddx[3];

void awe32RegW(WORD wData, WORD wReg);
WORD awe32RegRW(WORD wReg);
void awe32RegDW(DWORD dwData, WORD wReg);
DWORD awe32RegRDW(WORD wReg);
void wc_wait(WORD wData);

// The ports and the pointer value of an ID, as the operations above use them, for an access
// that is more than one of them: a 32-bit register patched in place, a write that waits
// between its halves, the sample-word stream.
inline WORD awe32PointerPort() { return static_cast<WORD>(awe32BaseAddx[2] + 2); }

// Register index x 0x20 + channel.
inline WORD awe32Pointer(WORD wReg) { return static_cast<WORD>(((wReg >> 7) & 0xE0) | (wReg & 0x1F)); }

// The port of a 16-bit access: bits 10-11 pick the table entry, bit 9 the second port of that
// entry.
inline WORD awe32DataPort(WORD wReg) { return static_cast<WORD>(awe32BaseAddx[(wReg >> 10) & 3] | ((wReg >> 8) & 2)); }

// The low half's port of a 32-bit access, which ignores bit 9; the high half's is 2 above.
inline WORD awe32DwordPort(WORD wReg) { return awe32BaseAddx[(wReg >> 10) & 3]; }
