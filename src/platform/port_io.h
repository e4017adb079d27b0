#pragma once
// x86 port input and output as the program uses it. Every transfer goes over the system
// I/O bus (io_bus.h) to the device that claims the port.
#include "platform/types.h"

WORD port_in16(WORD port);
void port_out16(WORD port, WORD value);
void port_out8(WORD port, BYTE value);
