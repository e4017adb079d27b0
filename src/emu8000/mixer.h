#pragma once
// The mix of a block: each sounding voice's row (the voice after its filter and volume) into
// the dry left and right by its pan, and into the chorus and reverb inputs by its send bytes,
// before the pan, as the chip's signal path takes them; the effects' stereo returns added to
// the dry mix, and the result at a quarter, saturated to 16 bits, as interleaved stereo frames.
#include <cstdint>
#include <functional>

#include "emu8000/effects_engine.h"
#include "emu8000/interpolation_kernel.h"
#include "emu8000/register_file.h"

namespace emu {

// The most frames mixed at one go: a block.
inline constexpr std::uint32_t block_frames = 512;

class Mixer {
 public:
  using Output = std::function<void(const std::int16_t* stereo, std::uint32_t frames)>;

  explicit Mixer(EffectsEngine& effects) : effects_(effects) {}

  // The gains of channel `ch`'s row into the planes of the mix (mix_planes).
  static void voice_gains(const RegisterFile& regs, int ch, float gains[mix_planes]);
  // Mixes `frames` frames of the `voices` rows with their gains, through the effects, into
  // `out`, or with `out` null drops them (the effects still take them).
  void mix_into(const float* const* rows, const float (*gains)[mix_planes], int voices, std::uint32_t frames,
                std::int16_t* out);
  // The same, handed to the output (or dropped without one).
  void mix_to_output(const float* const* rows, const float (*gains)[mix_planes], int voices, std::uint32_t frames);
  void set_output(Output output) { output_ = std::move(output); }

 private:
  // The rows into the dry mix and the sends, and the effects' returns into the dry mix.
  void mix_planes_of(const float* const* rows, const float (*gains)[mix_planes], int voices, std::uint32_t frames);

  EffectsEngine& effects_;
  Output output_;
  std::int16_t pcm_[2 * block_frames] = {};
  float dry_[2][block_frames] = {};  // left, right
  float chorus_[block_frames] = {}, reverb_[block_frames] = {};
};

}  // namespace emu
