#pragma once
// The reverb: early reflections from one tapped line that echoes its last tap, and a tail of
// four damped feedback combs and two all-pass diffusers per side, played with the settings
// that the effects engine's words give (reverb_settings.h).
#include <cstddef>
#include <cstdint>

#include "emu8000/block_delay_line.h"
#include "emu8000/reverb_settings.h"

namespace emu {

// It works in blocks of kEffectBlock frames, at half the frame rate inside (a pair of frames
// in, their mean; one value out per pair, drawn out to two frames). No delay is shorter than a
// block, so the return of a block depends only on earlier blocks: `prepare` makes it (and
// everything fed back into the lines) before the block's input is known, and `feed` then adds
// that input to the lines.
class ReverbProcessor {
 public:
  ReverbProcessor();
  void configure(const ReverbSettings& settings);
  // The return of the coming block, for out[0] (left) and out[1] (right): added to what is
  // there, or with `with` (the other returns so far) added to out as out + (with + the return).
  void prepare(float* const out[2], const float* const with[2] = nullptr);
  // Adds the block's input (mono: the same into both sides) to the lines and moves on to the
  // next block. Tells whether the input held anything but zeros, and with `measure` the largest
  // magnitude in the lines' new blocks (else 0).
  struct Fed {
    bool sounding;
    float peak;
  };
  Fed feed(const float* in, bool measure);
  // What prepare and then feed do, in one pass over the lines: for a block whose input is known
  // as it begins, with no new settings in between.
  Fed play(const float* in, float* const out[2], const float* const with[2], bool measure);
  void clear();
  // How far back the lines can be read, in frames.
  static std::uint32_t reach();

  // The settings as the block loops take them.
  struct ReflectionGains {
    float tap[6];
    float echo;
  };
  struct TailGains {
    float direct[4];  // the share of a comb's delayed frame that goes back in
    float damped[4];  // and of the frame before it
    float diffusion[2];
  };

 private:
  static constexpr std::uint32_t kInner = kEffectBlock / 2;  // half-rate frames per block

  // The return (and with `half`, the input at half rate, the input into the lines).
  void make(const float* half, float* const out[2], const float* const with[2]);
  Fed finish(std::uint32_t bits, bool measure);

  // The lines: the reflections', then each side's four combs, then each side's two diffusers.
  static constexpr std::size_t kReflectionLine = 0;
  static constexpr std::size_t kLines = 13;
  static constexpr std::size_t comb_line(int side, int j) { return static_cast<std::size_t>(1 + 4 * side + j); }
  static constexpr std::size_t diffuser_line(int side, int a) { return static_cast<std::size_t>(9 + 2 * side + a); }

  ReverbSettings settings_;  // delays in half-rate frames
  ReflectionGains reflection_gains_ = {};
  TailGains tail_gains_[2] = {};
  float own_ = 0, other_ = 0;  // the level of each side's return on its own and the other side

  BlockDelayLines lines_;
  bool prepared_ = false;      // the coming blocks' feedback is in the lines
  float last_return_[2] = {};  // the previous half-rate return, for drawing out
};

}  // namespace emu
