#pragma once
// The words the CPU has written to the effects engine: the four INIT register banks of 32
// channels each, and the doubleword configuration registers HWCF4 to HWCF7.
#include "platform/types.h"

namespace emu {

struct EffectRegisters {
  WORD init[4][32] = {};  // init[0] is INIT1, ... init[3] is INIT4
  DWORD hwcf[4] = {};     // hwcf[0] is HWCF4, ... hwcf[3] is HWCF7
};

}  // namespace emu
