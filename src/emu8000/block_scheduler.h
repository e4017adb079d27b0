#pragma once
// The chip's sample clock, and when its voices' frames are rendered. Frames are
// rendered in blocks: as the clock passes frames, each voice renders its row of the block only
// when something is about to change it (a write to its channel, to sound memory, to the audio
// switch) or when the block is full; the mix, the effects and the output then take the whole
// block at once. So a write takes effect at the frame it falls in, exactly as if every frame
// had been rendered as it passed.
#include <cstdint>

#include "emu8000/mixer.h"
#include "emu8000/register_file.h"
#include "emu8000/sound_memory.h"
#include "emu8000/voice.h"

namespace emu {

class BlockScheduler {
 public:
  BlockScheduler(const RegisterFile& regs, const SoundMemory& memory, Voices& voices, Mixer& mixer)
      : regs_(regs), memory_(memory), voices_(voices), mixer_(mixer) {}

  // Frames of the sample clock: mixed, and passed in the block not yet mixed.
  std::uint64_t clock_frames() const { return frames_mixed_ + frames_in_block_; }

  // The clock moves on by `frames`; each block that fills is mixed and handed to the output.
  void pass(std::uint32_t frames);
  // Mixes the frames passed (to the output), then renders `frames` more into `out` (interleaved
  // left, right; null: dropped).
  void render(std::int16_t* out, std::uint32_t frames);
  // The frames passed so far are rendered, mixed and handed to the output.
  void finish_block() { mix_block(nullptr, true); }

  // Voice `ch` renders its row up to the frames passed, before something of it changes.
  void render_voice(int ch);
  // Every voice awake does (a resting voice reads no sound memory and hears no switch: its rest
  // is counted in one go when it renders).
  void render_awake_voices() {
    if (awake_rendered_to_ != frames_in_block_) render_each_awake_voice();
  }
  // A register of voice `ch` is about to be written: a resting voice wakes.
  void wake(int ch) {
    voices_[ch].wake(regs_, ch);
    note_rest(ch);
  }

 private:
  void render_all_voices();
  [[gnu::noinline]] void render_each_awake_voice();  // (apart: a stream word finds none to do)
  void note_rest(int ch) {
    const std::uint32_t bit = 1U << ch;
    awake_ = voices_[ch].resting() ? awake_ & ~bit : awake_ | bit;
  }
  // The frames passed, mixed from the voices that sounded in them: into `out` (null: dropped),
  // or with `to_output` to the output.
  void mix_block(std::int16_t* out, bool to_output);

  const RegisterFile& regs_;
  const SoundMemory& memory_;
  Voices& voices_;  // whose rows it renders
  Mixer& mixer_;
  std::uint64_t frames_mixed_ = 0;
  std::uint32_t frames_in_block_ = 0;
  std::uint32_t rendered_to_[channels] = {};  // how far each voice has rendered its row
  std::uint32_t awake_rendered_to_ = 0;       // how far every voice awake has
  // The voices awake, one bit each (all at power-on): a voice goes to rest or wakes only as it
  // renders and when it is woken, and its bit is set anew after each.
  std::uint32_t awake_ = ~0U;
  bool row_sounded_[channels] = {};  // its row holds sound (zeros where it was silent)
  float rows_[channels][block_frames] = {};
};

}  // namespace emu
