#pragma once
// The chip's two effect processors, chorus and reverb, parameterised from the words the CPU
// writes to the effects engine.
#include <cstdint>

#include "emu8000/chorus_processor.h"
#include "emu8000/effect_registers.h"
#include "emu8000/reverb_processor.h"
#include "platform/types.h"

namespace emu {

class EffectsEngine {
 public:
  EffectsEngine();
  void write_init(int bank /*1..4 = INIT1..INIT4*/, int channel /*0..31*/, WORD value);
  void write_hwcf(int number /*4..7*/, int half /*0 low, 1 high*/, WORD value);
  // Adds the wet chorus and reverb returns of `frames` frames into out ([0] left, [1] right).
  // chorus_in and reverb_in: the effects' mono inputs, the sums of the voices' signals after
  // their volume and before their pan, each multiplied by its send byte / 256, in sample-word
  // units (full scale +-32768). Whole blocks are played in place, so out must not overlap the
  // inputs.
  void process_planes(const float* chorus_in, const float* reverb_in, float* const out[2], std::uint32_t frames);

 private:
  // A processor that has had no input for as long as its lines reach, and has only held values
  // too small to hear meanwhile, is silenced and then skipped until input comes again.
  struct Rest {
    bool running = false;
    bool heard = false;  // input, or a value worth keeping, in the current window
    std::uint32_t quiet_windows = 0;
  };
  static constexpr std::uint32_t kBlock = kEffectBlock;
  static constexpr std::uint32_t kWindowBlocks = 64;

  void play_whole_block(float* const out[2], const float* chorus_in, const float* reverb_in);
  void make_return(float* const out[2]);
  void play_in_one_pass(float* const out[2], const float* chorus_in, const float* reverb_in);
  void feed_block(const float* chorus_in, const float* reverb_in);
  void feed_chorus(const float* in);
  void feed_reverb(const float* in);
  template <typename Fed>
  static void note(Rest& rest, const Fed& fed);
  void end_block();
  static void end_window(Rest& rest, std::uint32_t reach);

  EffectRegisters registers_;
  bool changed_ = true;
  ChorusProcessor chorus_;
  ReverbProcessor reverb_;
  Rest chorus_rest_;
  Rest reverb_rest_;
  // The block being played in pieces: its input so far, and its return (left side first).
  alignas(32) float chorus_block_[kBlock] = {};
  alignas(32) float reverb_block_[kBlock] = {};
  alignas(32) float return_block_[2][kBlock] = {};
  // The return of the block being played is silent; else it is made as the block begins
  // (from the lines as the last block left them, with the settings taken then).
  bool return_silent_ = true;
  std::uint32_t block_frame_ = 0;
  std::uint32_t window_block_ = 0;
};

}  // namespace emu
