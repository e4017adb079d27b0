/*
 * Turns raw register words into frames, fractions and a phase step, using only the low bits of the
 * three INIT words but both doublewords whole.
 */
#include "emu8000/chorus_settings.h"

#include <algorithm>

namespace emu {

ChorusSettings decode_chorus(const EffectRegisters& registers) {
  const WORD feedback = registers.init[2][9];
  const WORD delay = registers.init[2][12];
  const WORD depth = registers.init[3][3];
  const DWORD right_extra = registers.hwcf[0];
  const DWORD rate = registers.hwcf[1];

  ChorusSettings s;
  s.feedback = static_cast<float>(feedback & 0xFF) / 256.0f;
  s.centre = static_cast<float>(delay & 0x1FFF);
  // Delay 1000 with depth 128 sweeps 500 frames; at most 255/256 of the centre, so the sweep never
  // exceeds it.
  s.sweep = s.centre * static_cast<float>(depth & 0xFF) / 256.0f;
  s.right_extra = std::min(static_cast<float>(right_extra) / 256.0f, longest_chorus_right_extra);
  // rate thousandths of a hertz at 44,100 frames per second
  s.phase_step = static_cast<std::uint32_t>((static_cast<std::uint64_t>(rate) << 32) / 44100000u);
  return s;
}

}  // namespace emu
