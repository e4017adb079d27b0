#include "emu8000/effects_engine.h"

#include <immintrin.h>

#include <algorithm>

namespace emu {
namespace {

// Below this (in sample-word units, a small fraction of the output's last bit) what is left in
// a processor's lines is dropped.
constexpr float kAudible = 1.0f / 256.0f;

constexpr std::uint32_t kBlock = kEffectBlock;

bool silent(const float* block) {
  __m128 bits = _mm_setzero_ps();
  for (std::uint32_t i = 0; i < kBlock; i += 4) bits = _mm_or_ps(bits, _mm_loadu_ps(block + i));
  const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), bits);  // -0 counts as 0
  return _mm_movemask_ps(_mm_cmpneq_ps(magnitude, _mm_setzero_ps())) == 0;
}

void copy(float* __restrict to, const float* __restrict from, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) to[i] = from[i];
}

void add(float* __restrict to, const float* __restrict from, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) to[i] += from[i];
}

}  // namespace

EffectsEngine::EffectsEngine() = default;

void EffectsEngine::write_init(int bank, int channel, WORD value) {
  if (bank < 1 || bank > 4 || channel < 0 || channel > 31) return;
  registers_.init[bank - 1][channel] = value;
  changed_ = true;
}

void EffectsEngine::write_hwcf(int number, int half, WORD value) {
  if (number < 4 || number > 7 || half < 0 || half > 1) return;
  DWORD& reg = registers_.hwcf[number - 4];
  reg = half == 0 ? (reg & 0xFFFF0000u) | value : (reg & 0x0000FFFFu) | (DWORD{value} << 16);
  changed_ = true;
}

// Plays `frames` frames block by block. A whole block goes in one step, its return added to
// the output and its input fed to the processors in place. A block in pieces is gathered: each
// piece's input is kept in the block's input planes and the block's return (made as it begins)
// added to the output from where the piece falls.
void EffectsEngine::process_planes(const float* chorus_in, const float* reverb_in, float* const out[2],
                                   std::uint32_t frames) {
  for (std::uint32_t done = 0; done < frames;) {
    const std::uint32_t n = std::min(frames - done, kBlock - block_frame_);
    if (n == kBlock) {
      float* const to[2] = {out[0] + done, out[1] + done};
      play_whole_block(to, chorus_in + done, reverb_in + done);
      done += n;
      continue;
    }
    if (block_frame_ == 0 && !return_silent_) make_return(nullptr);
    copy(chorus_block_ + block_frame_, chorus_in + done, n);
    copy(reverb_block_ + block_frame_, reverb_in + done, n);
    if (!return_silent_)
      for (int side = 0; side < 2; ++side) add(out[side] + done, return_block_[side] + block_frame_, n);
    done += n;
    block_frame_ += n;
    if (block_frame_ == kBlock) {
      feed_block(chorus_block_, reverb_block_);
      block_frame_ = 0;
    }
  }
}

// A whole block: with a return and no settings written since the last, made and fed in one
// pass; else the return is made from the settings so far and the input fed with the new ones.
void EffectsEngine::play_whole_block(float* const out[2], const float* chorus_in, const float* reverb_in) {
  if (!return_silent_ && !changed_) {
    play_in_one_pass(out, chorus_in, reverb_in);
  } else {
    if (!return_silent_) make_return(out);
    feed_block(chorus_in, reverb_in);
  }
}

// The return of the block that begins: the chorus's, plus the reverb's. Into the return block
// (out null), or added to out (as out + (chorus + reverb)), which saves a pass.
void EffectsEngine::make_return(float* const out[2]) {
  float* const returns[2] = {return_block_[0], return_block_[1]};
  if (out && !reverb_rest_.running) {
    chorus_.prepare(out, true);
    return;
  }
  if (chorus_rest_.running) {
    chorus_.prepare(returns, false);
  } else {
    for (auto& side : return_block_) std::fill(std::begin(side), std::end(side), 0.0f);
  }
  if (out)
    reverb_.prepare(out, returns);
  else
    reverb_.prepare(returns);
}

// A whole block with a return and no settings written since the last: each running
// processor makes the return and takes the input in the same pass over its lines. The return
// is added to out (as out + (chorus + reverb)), or with out null stored in the return block.
void EffectsEngine::play_in_one_pass(float* const out[2], const float* chorus_in, const float* reverb_in) {
  float* const returns[2] = {return_block_[0], return_block_[1]};
  const bool reverb_running = reverb_rest_.running;
  if (chorus_rest_.running) {
    const bool add = out && !reverb_running;
    note(chorus_rest_, chorus_.play(chorus_in, add ? out : returns, add, !chorus_rest_.heard));
  } else {
    for (auto& side : return_block_) std::fill(std::begin(side), std::end(side), 0.0f);
    feed_chorus(chorus_in);
  }
  if (reverb_running) {
    note(reverb_rest_, out ? reverb_.play(reverb_in, out, returns, !reverb_rest_.heard)
                           : reverb_.play(reverb_in, returns, nullptr, !reverb_rest_.heard));
  } else {
    feed_reverb(reverb_in);
  }
  end_block();
}

// The block's input goes into the processors, with the settings written so far (the next
// block's return is made from them as it begins).
void EffectsEngine::feed_block(const float* chorus_in, const float* reverb_in) {
  if (changed_) {
    chorus_.configure(decode_chorus(registers_));
    reverb_.configure(decode_reverb(registers_));
    changed_ = false;
  }
  feed_chorus(chorus_in);
  feed_reverb(reverb_in);
  end_block();
}

// Whether there was input is seen as it is added; a processor at rest looks first.
void EffectsEngine::feed_chorus(const float* in) {
  if (chorus_rest_.running) {
    note(chorus_rest_, chorus_.feed(in, !chorus_rest_.heard));
  } else if (!silent(in)) {
    chorus_rest_.running = chorus_rest_.heard = true;
    chorus_.feed(in, false);
  } else {
    chorus_.skip();
  }
}

void EffectsEngine::feed_reverb(const float* in) {
  if (reverb_rest_.running) {
    note(reverb_rest_, reverb_.feed(in, !reverb_rest_.heard));
  } else if (!silent(in)) {
    reverb_rest_.running = reverb_rest_.heard = true;
    reverb_.feed(in, false);
  }
}

template <typename Fed>
void EffectsEngine::note(Rest& rest, const Fed& fed) {
  if (fed.sounding || fed.peak >= kAudible) rest.heard = true;
}

void EffectsEngine::end_block() {
  if (++window_block_ == kWindowBlocks) {
    window_block_ = 0;
    const bool chorus_was_running = chorus_rest_.running;
    const bool reverb_was_running = reverb_rest_.running;
    end_window(chorus_rest_, ChorusProcessor::reach());
    end_window(reverb_rest_, ReverbProcessor::reach());
    if (chorus_was_running && !chorus_rest_.running) chorus_.clear();
    if (reverb_was_running && !reverb_rest_.running) reverb_.clear();
  }
  return_silent_ = !chorus_rest_.running && !reverb_rest_.running;
}

void EffectsEngine::end_window(Rest& rest, std::uint32_t reach) {
  if (rest.running) {
    rest.quiet_windows = rest.heard ? 0 : rest.quiet_windows + 1;
    rest.running = rest.quiet_windows * kWindowBlocks * kBlock <= reach;
  }
  rest.heard = false;
}

}  // namespace emu
