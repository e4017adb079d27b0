#pragma once
// The reverb: early reflections from one tapped line that echoes its last tap, and a tail of
// four damped feedback combs and two all-pass diffusers per side. Every setting comes from the
// 28 reverb words in INIT1 to INIT4:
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

#include "emu8000/block_delay_line.h"
#include "emu8000/effect_registers.h"

namespace emu {

// Delays in frames (44,100 per second).
struct ReverbSettings {
  float level = 0;
  float echo = 0;       // feedback of the last reflection into the reflection line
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

// It works in blocks of kEffectBlock frames, at half the frame rate inside (a pair of frames
// in, their mean; one value out per pair, drawn out to two frames). No delay is shorter than a
// block, so the return of a block depends only on earlier blocks: `prepare` makes it (and
// everything fed back into the lines) before the block's input is known, and `feed` then adds
// that input to the lines.
class ReverbProcessor {
 public:
  ReverbProcessor();
  void configure(const ReverbSettings& settings);
  // Adds the return of the coming block into out[0] (left) and out[1] (right).
  void prepare(float* const out[2]);
  // Adds the block's input (in[0] left, in[1] right) to the lines and moves on to the next
  // block. With `measure`, returns the largest magnitude in the lines' new blocks, else 0.
  float feed(const float* const in[2], bool measure);
  void clear();
  // How far back the lines can be read, in frames.
  static std::uint32_t reach();

 private:
  static constexpr std::uint32_t kInner = kEffectBlock / 2;  // half-rate frames per block

  void begin_blocks();
  void end_blocks();

  ReverbSettings settings_;  // delays in half-rate frames
  BlockDelayLine reflections_;
  BlockDelayLine combs_[2][4];
  BlockDelayLine diffusers_[2][2];
  float* reflection_block_ = nullptr;
  float* comb_block_[2][4] = {};
  float* diffuser_block_[2][2] = {};
  bool prepared_ = false;
  float last_return_[2] = {};  // the previous half-rate return, for drawing out
};

}  // namespace emu
