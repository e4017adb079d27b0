#pragma once
// EMU8000 register access through the card's ports, by register ID.
#include "platform/types.h"

extern WORD awe32BaseAddx[3];

void awe32RegW(WORD wData, WORD wReg);
WORD awe32RegRW(WORD wReg);
void awe32RegDW(DWORD dwData, WORD wReg);
DWORD awe32RegRDW(WORD wReg);
void wc_wait(WORD wData);
