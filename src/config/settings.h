#pragma once
// The user's effect-processor settings, carried through the whole run.
#include "platform/types.h"

struct CONFIG {
  BYTE ep1;   // chorus send level
  BYTE ep2;   // reverb send level
  BYTE ep1t;  // chorus preset 0-12
  BYTE ep2t;  // reverb preset 0-12
};

extern CONFIG config;

inline constexpr const char* version_string = ".75 ";
inline constexpr int highest_preset = 12;
