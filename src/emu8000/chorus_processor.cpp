#include "emu8000/chorus_processor.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "emu8000/kernel_set.h"

namespace emu {
namespace {

constexpr std::uint32_t kBlock = kEffectBlock;
// No delay is shorter than a block and one frame (a block reads only earlier blocks).
constexpr float kShortestDelay = static_cast<float>(kBlock + 1);
constexpr float kLongestDelay = 8191.0f * 2 + longest_chorus_right_extra;
constexpr std::uint32_t kReach = static_cast<std::uint32_t>(kLongestDelay) + 2;

// One cycle of a sine in 1024 steps, with the first point repeated at the end.
const std::array<float, 1025>& sine_table() {
  static const std::array<float, 1025> table = [] {
    std::array<float, 1025> t{};
    for (std::size_t i = 0; i < t.size(); ++i)
      t[i] = static_cast<float>(std::sin(6.283185307179586 * static_cast<double>(i) / 1024.0));
    return t;
  }();
  return table;
}

float sine_at(std::uint32_t phase) {
  const auto& table = sine_table();
  const std::uint32_t index = phase >> 22;
  const float fraction = static_cast<float>((phase >> 6) & 0xFFFF) * (1.0f / 65536.0f);
  return table[index] + fraction * (table[index + 1] - table[index]);
}

// Frames first..last-1 of the block delayed by `delay` (at frame first) + `step` a frame
// (1/65536 frame), all with the same whole part rounded up, so each reads between source[i]
// and source[i + 1]. The feedback goes into the line (kInput: plus the input), and the delayed
// frame is stored into out as 0 + it (kAdd: added to what is there). Returns the input's bits
// ORed together.
template <bool kAdd, bool kInput>
[[gnu::always_inline]] inline std::uint32_t read_run(const float* __restrict source, float* __restrict line,
                                                     float* __restrict out, const float* __restrict in,
                                                     std::uint32_t delay, std::uint32_t step, std::uint32_t first,
                                                     std::uint32_t last, float feedback) {
  std::uint32_t bits = 0;
  for (std::uint32_t i = first; i < last; ++i) {
    const float fraction = static_cast<float>(static_cast<std::int32_t>((0u - delay) & 0xFFFF)) * (1.0f / 65536.0f);
    const float delayed = source[i] + fraction * (source[i + 1] - source[i]);
    if constexpr (kInput) {
      line[i] = feedback * delayed + in[i];
      bits |= std::bit_cast<std::uint32_t>(in[i]);
    } else {
      line[i] = feedback * delayed;
    }
    if constexpr (kAdd)
      out[i] += 0.0f + delayed;
    else
      out[i] = 0.0f + delayed;
    delay += step;
  }
  return bits;
}

// One side's coming block, its delay from `start` moving by `step` a frame (1/65536 frame).
template <bool kAdd, bool kInput>
[[gnu::always_inline]] inline std::uint32_t play_side(const BlockDelayLines& lines, std::size_t side, float* block,
                                                      float* out, const float* in, std::int64_t start,
                                                      std::int64_t step, float feedback) {
  // The delay moves by less than a frame per frame: the block falls into a few runs that share
  // the whole part of the delay, and each run reads the line straight through. A run that
  // reaches the block's end needs no division.
  std::uint32_t bits = 0;
  std::uint32_t first = 0;
  while (first < kBlock) {
    const std::int64_t delay = start + step * first;
    const std::int64_t whole = (delay + 0xFFFF) >> 16;  // rounded up
    std::int64_t last = kBlock;
    if (step > 0) {
      const std::int64_t ahead = (whole << 16) - start;
      if (ahead < step * (kBlock - 1)) last = static_cast<std::uint32_t>(ahead) / static_cast<std::uint32_t>(step) + 1;
    } else if (step < 0) {
      const std::int64_t ahead = start - ((whole - 1) << 16) - 1;
      if (ahead < -step * (kBlock - 1))
        last = static_cast<std::uint32_t>(ahead) / static_cast<std::uint32_t>(-step) + 1;
    }
    const auto end = static_cast<std::uint32_t>(std::max<std::int64_t>(last, first + 1));
    bits |= read_run<kAdd, kInput>(lines.behind(side, static_cast<std::size_t>(whole)), block, out, in,
                                   static_cast<std::uint32_t>(delay), static_cast<std::uint32_t>(step), first, end,
                                   feedback);
    first = end;
  }
  return bits;
}

[[gnu::always_inline]] inline std::uint32_t play_either_side(const BlockDelayLines& lines, std::size_t side,
                                                             float* block, float* out, const float* in,
                                                             std::int64_t start, std::int64_t step, float feedback,
                                                             bool add) {
  if (in)
    return add ? play_side<true, true>(lines, side, block, out, in, start, step, feedback)
               : play_side<false, true>(lines, side, block, out, in, start, step, feedback);
  return add ? play_side<true, false>(lines, side, block, out, in, start, step, feedback)
             : play_side<false, false>(lines, side, block, out, in, start, step, feedback);
}

// The input into the line; the input's bits ORed together.
[[gnu::always_inline]] inline std::uint32_t add_input(float* __restrict line, const float* __restrict in) {
  std::uint32_t bits = 0;
  for (std::uint32_t i = 0; i < kBlock; ++i) {
    line[i] += in[i];
    bits |= std::bit_cast<std::uint32_t>(in[i]);
  }
  return bits;
}

float peak_of(const float* samples) {
  float peak = 0.0f;
  for (std::uint32_t i = 0; i < kBlock; ++i) peak = std::max(peak, std::fabs(samples[i]));
  return peak;
}

}  // namespace

ChorusProcessor::ChorusProcessor() {
  lines_.allocate(2, kReach, kBlock, 0);
  start_segment();
}

std::uint32_t ChorusProcessor::reach() { return kReach; }

void ChorusProcessor::configure(const ChorusSettings& settings) {
  settings_ = settings;
  end_known_ = false;
}

void ChorusProcessor::start_segment() { next_phase_ = phase_ + kBlock * settings_.phase_step; }

// The delays at a phase, in 1/65536 frame.
void ChorusProcessor::delays_at(std::uint32_t phase, std::int64_t (&delays)[2]) const {
  constexpr std::uint32_t quarter = 0x40000000u;  // the right side sweeps a quarter cycle later
  const float left = sine_at(phase);
  const float right = sine_at(phase - quarter);
  const ChorusSettings& s = settings_;
  const float at[2] = {s.centre + s.sweep * left, s.centre + s.right_extra + s.sweep * right};
  for (int side = 0; side < 2; ++side)
    delays[side] = static_cast<std::int64_t>(std::clamp(at[side], kShortestDelay, kLongestDelay) * 65536.0f);
}

void ChorusProcessor::place_segment() {
  std::int64_t start[2] = {end_delay_[0], end_delay_[1]};
  if (!end_known_ || end_phase_ != phase_) delays_at(phase_, start);
  delays_at(next_phase_, end_delay_);
  end_phase_ = next_phase_;
  end_known_ = true;
  for (int side = 0; side < 2; ++side) {
    delay_start_[side] = static_cast<std::uint32_t>(start[side]);
    delay_step_[side] = static_cast<std::int32_t>((end_delay_[side] - start[side]) / kBlock);
  }
}

std::uint32_t ChorusProcessor::make(const float* in, float* const out[2], bool add) {
  place_segment();
  std::uint32_t bits = 0;
  for (std::size_t side = 0; side < 2; ++side)
    bits |= Kernel<play_either_side>::run(lines_, side, lines_.block(side), out[side], in, delay_start_[side],
                                          delay_step_[side], settings_.feedback, add);
  return bits;
}

void ChorusProcessor::prepare(float* const out[2], bool add) {
  make(nullptr, out, add);
  prepared_ = true;
}

ChorusProcessor::Fed ChorusProcessor::play(const float* in, float* const out[2], bool add, bool measure) {
  return finish(make(in, out, add), measure);
}

ChorusProcessor::Fed ChorusProcessor::feed(const float* in, bool measure) {
  std::uint32_t bits = 0;
  for (int side = 0; side < 2; ++side) {
    float* const block = lines_.block(static_cast<std::size_t>(side));
    if (!prepared_) std::fill(block, block + kBlock, 0.0f);
    bits |= Kernel<add_input>::run(block, in);
  }
  return finish(bits, measure);
}

ChorusProcessor::Fed ChorusProcessor::finish(std::uint32_t bits, bool measure) {
  float peak = 0.0f;
  if (measure)
    for (std::size_t side = 0; side < 2; ++side) peak = std::max(peak, peak_of(lines_.block(side)));
  lines_.end_block();
  prepared_ = false;
  skip();
  return {(bits & 0x7FFFFFFFu) != 0, peak};
}

void ChorusProcessor::skip() {
  phase_ = next_phase_;
  start_segment();
}

void ChorusProcessor::clear() {
  lines_.clear();
  prepared_ = false;
}

}  // namespace emu
