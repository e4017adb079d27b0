#pragma once
// The reverb's settings as the 28 reverb words in INIT1 to INIT4 give them:
//   INIT1 ch 3            output level
//   INIT1 ch 5            decay: the echo of the last reflection and the length of the tail
//   INIT4 ch 31           how much of the input enters the tail
//   INIT1 ch 7            how much of each reflection and tail stays on its own side
//   INIT2 ch 20, 22       bits 8-11: the span of the reflections and the size of the tail
//   INIT1 ch 15, 23, 31,
//   INIT2 ch 7, 15, 23    bits 4-7: the levels of the six reflections
//   INIT2 ch 29, 31       damping in the tail, left and right
//   INIT3 ch 1, 3         input level of the reflections, left and right
//   INIT1 ch 9/11, 17/19, 25/27, INIT2 ch 1/3
//                         low four bits: feedback of the four combs, left/right
//   INIT2 ch 9/11, 17/19  low four bits: the two diffusers, left/right
#include <cstdint>

#include "emu8000/effect_registers.h"

namespace emu {

// Reflection spans and tail sizes come in units of 242 frames (about 5.5 ms); the reflections
// fall at fractions (in 26ths) of the span; the combs' lengths are 1024ths of the tail size,
// the right side's a little longer; the diffusers' are the span divided.
inline constexpr std::uint32_t reverb_span_unit = 242;
inline constexpr std::uint32_t reverb_reflection_steps[6] = {2, 4, 8, 13, 19, 26};
inline constexpr std::uint32_t reverb_comb_shares[4] = {197, 217, 239, 263};
inline constexpr std::uint32_t reverb_comb_spread = 23;
inline constexpr std::uint32_t reverb_diffuser_divisors[2] = {13, 31};
inline constexpr std::uint32_t reverb_diffuser_spread = 11;
// The longest that any words give, in frames.
inline constexpr std::uint32_t longest_reverb_span = (15 + 18) * reverb_span_unit;
inline constexpr std::uint32_t longest_reverb_comb = longest_reverb_span * reverb_comb_shares[3] / 1024 +
                                                     reverb_comb_spread;
inline constexpr std::uint32_t longest_reverb_diffuser = longest_reverb_span / reverb_diffuser_divisors[0] +
                                                         reverb_diffuser_spread;

// Delays in frames (44,100 per second).
struct ReverbSettings {
  float level = 0;
  float echo = 0;  // feedback of the last reflection into the reflection line
  float tail_input = 0;
  float own_side = 1;
  float reflection_input[2] = {};
  float reflection_gain[6] = {};
  std::uint32_t reflection_delay[6] = {1, 1, 1, 1, 1, 1};
  float comb_feedback[2][4] = {};
  float damping[2] = {};  // 0 (none) to 0.5 (the highest frequency dies in one pass)
  std::uint32_t comb_delay[2][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}};
  float diffusion[2][2] = {};
  std::uint32_t diffuser_delay[2][2] = {{1, 1}, {1, 1}};
};

ReverbSettings decode_reverb(const EffectRegisters& registers);

}  // namespace emu
