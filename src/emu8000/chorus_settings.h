#pragma once
// The chorus's settings as the effects engine's words give them: the feedback word (INIT3
// channel 9), the delay word (INIT3 channel 12), the depth word (INIT4 channel 3), the extra
// delay of the right side (HWCF4, 1/256 frame) and the rate of the modulation (HWCF5, in
// thousandths of a hertz).
#include <cstdint>

#include "emu8000/effect_registers.h"

namespace emu {

// The longest extra delay of the right side, in frames.
inline constexpr float longest_chorus_right_extra = 16384.0f;

struct ChorusSettings {
  float feedback = 0;            // share of the delayed signal that goes back into the line
  float centre = 1;              // the delay at the middle of the sweep, frames
  float sweep = 0;               // the largest departure from the centre, frames
  float right_extra = 0;         // added to the right side's delay, frames
  std::uint32_t phase_step = 0;  // modulation phase advance per frame, 2^32 = one cycle
};

ChorusSettings decode_chorus(const EffectRegisters& registers);

}  // namespace emu
