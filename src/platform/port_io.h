#pragma once
// x86 port input and output as the program uses it: 16-bit words to and from the card, bytes
// to the interval timer and the interrupt controllers. A platform may define them inline (the
// DOS layer makes them the in and out instructions themselves).
#include "platform/types.h"

WORD port_in16(WORD port);
void port_out16(WORD port, WORD value);
void port_out8(WORD port, BYTE value);
