#pragma once
// The chip's two effect processors, chorus and reverb, parameterised from the words the CPU
// writes to the effects engine.
#include <cstdint>
#include "platform/types.h"
namespace emu {
class EffectsEngine {
 public:
  EffectsEngine();
  void write_init(int bank /*1..4 = INIT1..INIT4*/, int channel /*0..31*/, WORD value);
  void write_hwcf(int number /*4..7*/, int half /*0 low, 1 high*/, WORD value);
  // Adds the wet chorus and reverb returns of `frames` frames into out (interleaved L,R).
  // chorus_in and reverb_in: interleaved L,R sums of the voices' post-volume, post-pan signals,
  // each multiplied by its send byte / 255, in sample-word units (full scale +-32768).
  void process(const float* chorus_in, const float* reverb_in, float* out, std::uint32_t frames);
  void reset();
};
}  // namespace emu
