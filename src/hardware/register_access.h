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
WORD awe32PointerPort();
WORD awe32Pointer(WORD wReg);    // register index x 0x20 + channel
WORD awe32DataPort(WORD wReg);   // the port of a 16-bit access
WORD awe32DwordPort(WORD wReg);  // the low half's port of a 32-bit access; the high half's is 2 above
