#pragma once
// Measuring the sample DRAM: used once by the initialisation, with voices 0-29 set up for
// sound-memory transfers.
#include "platform/types.h"

// The size of the sample DRAM in 16-bit words: 0 or a multiple of 0x20000 up to 0xE00000.
DWORD awe32SizeDram();
