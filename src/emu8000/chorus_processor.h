#pragma once
// The chorus: one modulated delay line per side with feedback, played with the settings that
// the effects engine's words give (chorus_settings.h).
//
// It works in blocks of kEffectBlock frames. No delay is shorter than a block, so the return of
// a block depends only on earlier blocks: `prepare` makes it (and the feedback into the line)
// before the block's input is known, and `feed` then adds that input to the line.
#include <cstdint>

#include "emu8000/block_delay_line.h"
#include "emu8000/chorus_settings.h"

namespace emu {

class ChorusProcessor {
 public:
  ChorusProcessor();
  void configure(const ChorusSettings& settings);
  // The return of the coming block, for out[0] (left) and out[1] (right): stored there as
  // 0 + the return, or with `add` added to what is there.
  void prepare(float* const out[2], bool add);
  // Adds the block's input (mono: the same into both sides' lines) to the lines and moves on
  // to the next block. Tells whether the input held anything but zeros, and with `measure` the largest
  // magnitude in the line's new block (else 0).
  struct Fed {
    bool sounding;
    float peak;
  };
  Fed feed(const float* in, bool measure);
  // What prepare and then feed do, in one pass over the lines: for a block whose input is known
  // as it begins, with no new settings in between.
  Fed play(const float* in, float* const out[2], bool add, bool measure);
  // Lets a block pass with the line silent: only the modulation moves on.
  void skip();
  void clear();
  // How far back the line can be read, in frames.
  static std::uint32_t reach();

 private:
  void start_segment();  // the phase at the block's end
  void place_segment();  // the sweep and the delays along the coming block
  void delays_at(std::uint32_t phase, std::int64_t (&delays)[2]) const;
  // The return (and with `in` the input into the lines); the input's bits ORed together.
  std::uint32_t make(const float* in, float* const out[2], bool add);
  Fed finish(std::uint32_t bits, bool measure);

  ChorusSettings settings_;
  BlockDelayLines lines_;  // left, right
  bool prepared_ = false;  // the coming block's feedback is in the lines
  // The sweep is exact at every block start and straight in between; worked out only for the
  // blocks that are played.
  std::uint32_t phase_ = 0;       // phase at the start of the coming block
  std::uint32_t next_phase_ = 0;  // and at its end
  // The delays at the end of the block last placed (in 1/65536 frame) and the phase they are
  // for: the next block starts from them unless the settings or the phase have moved since.
  std::int64_t end_delay_[2] = {};
  std::uint32_t end_phase_ = 0;
  bool end_known_ = false;
  // The delays along the block, in 1/65536 frame: start + step * frame.
  std::uint32_t delay_start_[2] = {};
  std::int32_t delay_step_[2] = {};
};

}  // namespace emu
