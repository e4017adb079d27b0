#pragma once
// Detection, initialisation, sound-memory sizing and shutdown of the EMU8000.
#include "platform/types.h"

extern DWORD awe32DramSize;

WORD awe32Detect(WORD wBaseIOAddx);
WORD awe32InitHardware();
WORD awe32Terminate();
