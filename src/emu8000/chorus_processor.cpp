#include "emu8000/chorus_processor.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace emu {
namespace {

constexpr std::uint32_t kMask = ChorusProcessor::kLineFrames - 1;
constexpr float kLongestRightExtra = 16384.0f;  // keeps every tap inside the line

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

// The line's content `delay` frames (at least 1) before the write position, by straight
// interpolation between the two nearest frames.
float tap(const std::vector<float>& line, std::uint32_t write, float delay) {
  delay = std::max(delay, 1.0f);
  const auto whole = static_cast<std::uint32_t>(delay);
  const float fraction = delay - static_cast<float>(whole);
  const float nearer = line[(write - whole) & kMask];
  const float further = line[(write - whole - 1) & kMask];
  return nearer + fraction * (further - nearer);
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

ChorusProcessor::ChorusProcessor() : left_(kLineFrames, 0.0f), right_(kLineFrames, 0.0f) {
  start_segment();
}

void ChorusProcessor::configure(const ChorusSettings& settings) { settings_ = settings; }

void ChorusProcessor::start_segment() {
  const std::uint32_t end = phase_ + kSegment * settings_.phase_step;
  next_phase_ = end;
  constexpr std::uint32_t quarter = 0x40000000u;  // the right side sweeps a quarter cycle later
  left_start_ = sine_at(phase_);
  left_slope_ = (sine_at(end) - left_start_) / static_cast<float>(kSegment);
  right_start_ = sine_at(phase_ - quarter);
  right_slope_ = (sine_at(end - quarter) - right_start_) / static_cast<float>(kSegment);
  segment_frame_ = 0;
}

template <bool kMeasure>
float ChorusProcessor::run_frames(const float* in, float* out, std::uint32_t frames) {
  const ChorusSettings s = settings_;
  float peak = 0.0f;
  for (std::uint32_t i = 0; i < frames; ++i) {
    if (segment_frame_ == kSegment) {
      phase_ = next_phase_;
      start_segment();
    }
    const auto step = static_cast<float>(segment_frame_++);
    const float left_delay = s.centre + s.sweep * (left_start_ + left_slope_ * step);
    const float right_delay =
        s.centre + s.right_extra + s.sweep * (right_start_ + right_slope_ * step);
    const float left = tap(left_, write_, left_delay);
    const float right = tap(right_, write_, right_delay);
    const float left_in = in[2 * i] + s.feedback * left;
    const float right_in = in[2 * i + 1] + s.feedback * right;
    left_[write_] = left_in;
    right_[write_] = right_in;
    write_ = (write_ + 1) & kMask;
    out[2 * i] += left;
    out[2 * i + 1] += right;
    if constexpr (kMeasure) peak = std::max({peak, std::fabs(left_in), std::fabs(right_in)});
  }
  return peak;
}

float ChorusProcessor::run(const float* in, float* out, std::uint32_t frames, bool measure) {
  return measure ? run_frames<true>(in, out, frames) : run_frames<false>(in, out, frames);
}

void ChorusProcessor::skip(std::uint32_t frames) {
  while (frames > 0) {
    if (segment_frame_ == kSegment) {
      phase_ = next_phase_;
      start_segment();
    }
    const std::uint32_t n = std::min(frames, kSegment - segment_frame_);
    segment_frame_ += n;
    frames -= n;
  }
}

void ChorusProcessor::clear() {
  std::fill(left_.begin(), left_.end(), 0.0f);
  std::fill(right_.begin(), right_.end(), 0.0f);
}

void ChorusProcessor::restart() {
  clear();
  write_ = 0;
  phase_ = 0;
  start_segment();
}

}  // namespace emu
