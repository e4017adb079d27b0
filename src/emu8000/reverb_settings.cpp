/*
 * Turns the reverb's register words into gains and delays in one pass that keeps no state. Helpers
 * mask and scale the bit fields; the decay and the two spans are worked out once and shared by
 * both sides.
 */
#include "emu8000/reverb_settings.h"

namespace emu {

namespace {

// The field runs from 0 to 15, so a span is 4,356 to 7,986 frames, never zero.
std::uint32_t span(WORD word) { return (((word >> 8) & 0xFu) + 18) * reverb_span_unit; }
float byte_share(WORD word) { return static_cast<float>(word & 0xFF) / 256.0f; }
float nibble_share(unsigned nibble) { return static_cast<float>(nibble & 0xF) / 15.0f; }

}  // namespace

ReverbSettings decode_reverb(const EffectRegisters& registers) {
  const auto& init1 = registers.init[0];
  const auto& init2 = registers.init[1];
  const auto& init3 = registers.init[2];
  const auto& init4 = registers.init[3];

  ReverbSettings s;
  const float decay = byte_share(init1[5]);
  s.level = byte_share(init1[3]);
  s.echo = decay;
  s.tail_input = byte_share(init4[31]);
  // Over 255 rather than 256, so that 0xFF gives exactly 1, which byte_share cannot reach.
  s.own_side = static_cast<float>(init1[7] & 0xFF) / 255.0f;

  const std::uint32_t reflection_span = span(init2[20]);
  const WORD gains[6] = {init1[15], init1[23], init1[31], init2[7], init2[15], init2[23]};
  for (int k = 0; k < 6; ++k) {
    s.reflection_gain[k] = nibble_share(gains[k] >> 4);
    s.reflection_delay[k] = reflection_span * reverb_reflection_steps[k] / 26;
  }

  const std::uint32_t tail_size = span(init2[22]);
  const WORD combs[4][2] = {
      {init1[9], init1[11]}, {init1[17], init1[19]}, {init1[25], init1[27]}, {init2[1], init2[3]}};
  const WORD diffusers[2][2] = {{init2[9], init2[11]}, {init2[17], init2[19]}};
  // From 0.7 to just under 0.99; the factor it meets below is at most 1, so no comb's feedback
  // reaches 1.
  const float loop = 0.7f + 0.29f * decay;
  for (int side = 0; side < 2; ++side) {
    s.reflection_input[side] = 0.5f * byte_share(init3[1 + 2 * side]);
    s.damping[side] = 0.5f * byte_share(init2[29 + 2 * side]);
    for (int j = 0; j < 4; ++j) {
      s.comb_feedback[side][j] = loop * (0.85f + 0.15f * nibble_share(combs[j][side]));
      // Multiplied before the division truncates: a size of 4,356 gives the first comb 838 frames
      // left, 861 right.
      s.comb_delay[side][j] = tail_size * reverb_comb_shares[j] / 1024 +
                              reverb_comb_spread * static_cast<std::uint32_t>(side);
    }
    for (int a = 0; a < 2; ++a) {
      s.diffusion[side][a] = 0.4f + 0.3f * nibble_share(diffusers[a][side]);
      s.diffuser_delay[side][a] = reflection_span / reverb_diffuser_divisors[a] +
                                  reverb_diffuser_spread * static_cast<std::uint32_t>(side);
    }
  }
  return s;
}

}  // namespace emu
