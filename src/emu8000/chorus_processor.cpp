#include "emu8000/chorus_processor.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "emu8000/wide_loop.h"

namespace emu {
namespace {

constexpr std::uint32_t kBlock = kEffectBlock;
constexpr float kLongestRightExtra = 16384.0f;
// No delay is shorter than a block and one frame (a block reads only earlier blocks).
constexpr float kShortestDelay = static_cast<float>(kBlock + 1);
constexpr float kLongestDelay = 8191.0f * 2 + kLongestRightExtra;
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

// Frames first..last-1 of the block delayed by `start` + `step` * i (1/65536 frame), all with
// the same whole part rounded up, so each reads between source[i] and source[i + 1].
QUENDA_WIDE_LOOP void read_run(const float* __restrict source, float* __restrict delayed,
                               std::uint32_t start, std::uint32_t step, std::uint32_t first,
                               std::uint32_t last) {
  for (std::uint32_t i = first; i < last; ++i) {
    const std::uint32_t delay = start + step * i;
    const float fraction =
        static_cast<float>(static_cast<std::int32_t>((0u - delay) & 0xFFFF)) * (1.0f / 65536.0f);
    delayed[i] = source[i] + fraction * (source[i + 1] - source[i]);
  }
}

QUENDA_WIDE_LOOP void feedback_and_return(float* __restrict line, float* __restrict out,
                                          const float* __restrict delayed, float feedback) {
  for (std::uint32_t i = 0; i < kBlock; ++i) {
    line[i] = feedback * delayed[i];
    out[i] += delayed[i];
  }
}

QUENDA_WIDE_LOOP void add_input(float* __restrict line, const float* __restrict in) {
  for (std::uint32_t i = 0; i < kBlock; ++i) line[i] += in[i];
}

float peak_of(const float* samples) {
  float peak = 0.0f;
  for (std::uint32_t i = 0; i < kBlock; ++i) peak = std::max(peak, std::fabs(samples[i]));
  return peak;
}

}  // namespace

ChorusSettings decode_chorus(const EffectRegisters& registers) {
  const WORD feedback = registers.init[2][9];
  const WORD delay = registers.init[2][12];
  const WORD depth = registers.init[3][3];
  const DWORD right_extra = registers.hwcf[0];
  const DWORD rate = registers.hwcf[1];

  ChorusSettings s;
  s.feedback = static_cast<float>(feedback & 0xFF) / 256.0f;
  s.centre = static_cast<float>(delay & 0x1FFF);
  s.sweep = s.centre * static_cast<float>(depth & 0xFF) / 256.0f;
  s.right_extra = std::min(static_cast<float>(right_extra) / 256.0f, kLongestRightExtra);
  // rate thousandths of a hertz at 44,100 frames per second
  s.phase_step = static_cast<std::uint32_t>((static_cast<std::uint64_t>(rate) << 32) / 44100000u);
  return s;
}

ChorusProcessor::ChorusProcessor() {
  lines_[0].allocate(kReach, kBlock, 0);
  lines_[1].allocate(kReach, kBlock, 1);
  start_segment();
}

std::uint32_t ChorusProcessor::reach() { return kReach; }

void ChorusProcessor::configure(const ChorusSettings& settings) { settings_ = settings; }

void ChorusProcessor::start_segment() { next_phase_ = phase_ + kBlock * settings_.phase_step; }

void ChorusProcessor::place_segment() {
  constexpr std::uint32_t quarter = 0x40000000u;  // the right side sweeps a quarter cycle later
  left_start_ = sine_at(phase_);
  left_end_ = sine_at(next_phase_);
  right_start_ = sine_at(phase_ - quarter);
  right_end_ = sine_at(next_phase_ - quarter);
  const ChorusSettings& s = settings_;
  const float starts[2] = {s.centre + s.sweep * left_start_,
                           s.centre + s.right_extra + s.sweep * right_start_};
  const float ends[2] = {s.centre + s.sweep * left_end_,
                         s.centre + s.right_extra + s.sweep * right_end_};
  for (int side = 0; side < 2; ++side) {
    const auto start = static_cast<std::int64_t>(
        std::clamp(starts[side], kShortestDelay, kLongestDelay) * 65536.0f);
    const auto end = static_cast<std::int64_t>(
        std::clamp(ends[side], kShortestDelay, kLongestDelay) * 65536.0f);
    delay_start_[side] = static_cast<std::uint32_t>(start);
    delay_step_[side] = static_cast<std::int32_t>((end - start) / kBlock);
  }
}

void ChorusProcessor::prepare(float* const out[2]) {
  place_segment();
  alignas(32) float delayed[kBlock];
  for (int side = 0; side < 2; ++side) {
    float* const line = lines_[side].begin_block(kBlock);
    block_[side] = line;
    const std::int64_t start = delay_start_[side];
    const std::int64_t step = delay_step_[side];
    // The delay moves by less than a frame per frame: the block falls into a few runs that
    // share the whole part of the delay, and each run reads the line straight through.
    std::uint32_t first = 0;
    while (first < kBlock) {
      const std::int64_t delay = start + step * first;
      const std::int64_t whole = (delay + 0xFFFF) >> 16;  // rounded up
      std::int64_t last = kBlock;
      if (step > 0) {
        last = std::min<std::int64_t>(kBlock, ((whole << 16) - start) / step + 1);
      } else if (step < 0) {
        last = std::min<std::int64_t>(kBlock, (start - ((whole - 1) << 16) - 1) / -step + 1);
      }
      const auto end = static_cast<std::uint32_t>(std::max<std::int64_t>(last, first + 1));
      read_run(line - whole, delayed, static_cast<std::uint32_t>(start),
               static_cast<std::uint32_t>(step), first, end);
      first = end;
    }
    feedback_and_return(line, out[side], delayed, settings_.feedback);
  }
  prepared_ = true;
}

float ChorusProcessor::feed(const float* const in[2], bool measure) {
  float peak = 0.0f;
  for (int side = 0; side < 2; ++side) {
    if (!prepared_) {
      block_[side] = lines_[side].begin_block(kBlock);
      std::fill(block_[side], block_[side] + kBlock, 0.0f);
    }
    add_input(block_[side], in[side]);
    if (measure) peak = std::max(peak, peak_of(block_[side]));
    lines_[side].end_block(kBlock);
  }
  prepared_ = false;
  skip();
  return peak;
}

void ChorusProcessor::skip() {
  phase_ = next_phase_;
  start_segment();
}

void ChorusProcessor::clear() {
  for (auto& line : lines_) line.clear();
  prepared_ = false;
}

void ChorusProcessor::restart() {
  clear();
  phase_ = 0;
  start_segment();
}

}  // namespace emu
