#include "emu8000/reverb_processor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace emu {
namespace {

constexpr std::uint32_t kBlock = ReverbProcessor::kBlock;
constexpr std::uint32_t kSpanUnit = 242;  // frames, about 5.5 ms
constexpr std::uint32_t kLongestSpan = (15 + 18) * kSpanUnit;
// The reflections fall at these fractions (in 26ths) of the span.
constexpr std::uint32_t kReflectionSteps[6] = {2, 4, 8, 13, 19, 26};
// The combs' lengths in 1024ths of the tail size; the right side's are a little longer.
constexpr std::uint32_t kCombShares[4] = {197, 217, 239, 263};
constexpr std::uint32_t kCombSpread = 23;
constexpr std::uint32_t kDiffuserDivisors[2] = {13, 31};
constexpr std::uint32_t kDiffuserSpread = 11;
constexpr std::uint32_t kLongestComb = kLongestSpan * kCombShares[3] / 1024 + kCombSpread;
constexpr std::uint32_t kLongestDiffuser = kLongestSpan / kDiffuserDivisors[0] + kDiffuserSpread;

std::uint32_t span(WORD word) { return (((word >> 8) & 0xFu) + 18) * kSpanUnit; }
float byte_share(WORD word) { return static_cast<float>(word & 0xFF) / 256.0f; }
float nibble_share(unsigned nibble) { return static_cast<float>(nibble & 0xF) / 15.0f; }

// The block loops: every pointer reaches its own range of samples (no delay is shorter than a
// block), which lets the compiler run them four frames at a time.
void scale(float* __restrict to, const float* __restrict from, float gain, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) to[i] = gain * from[i];
}

void add_scaled(float* __restrict to, const float* __restrict from, float gain, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) to[i] += gain * from[i];
}

void feed_reflections(float* __restrict line, const float* __restrict left,
                      const float* __restrict right, const float* __restrict last, float left_gain,
                      float right_gain, float echo, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i)
    line[i] = left_gain * left[i] + right_gain * right[i] + echo * last[i];
}

// A feedback comb whose loop has a two-point low-pass: `older` is the line one frame further
// back than its delay.
void comb(float* __restrict line, const float* __restrict older, const float* __restrict input,
          float* __restrict sum, float direct, float damped, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) {
    const float delayed = older[i + 1];
    sum[i] += delayed;
    line[i] = input[i] + direct * delayed + damped * older[i];
  }
}

// A Schroeder all-pass, in place on `signal`.
void diffuse(float* __restrict line, const float* __restrict delayed, float* __restrict signal,
             float gain, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) {
    const float past = delayed[i];
    const float into = signal[i] + gain * past;
    line[i] = into;
    signal[i] = past - gain * into;
  }
}

float peak_of(const float* samples, std::uint32_t n) {
  float peak = 0.0f;
  for (std::uint32_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(samples[i]));
  return peak;
}

}  // namespace

ReverbSettings decode_reverb(const EffectRegisters& registers) {
  const auto& init1 = registers.init[0];
  const auto& init2 = registers.init[1];
  const auto& init3 = registers.init[2];
  const auto& init4 = registers.init[3];

  ReverbSettings s;
  const float decay = byte_share(init1[5]);
  s.level = byte_share(init1[3]);
  s.echo = decay;
  s.tail_input = 0.25f * byte_share(init4[31]);
  s.own_side = static_cast<float>(init1[7] & 0xFF) / 255.0f;

  const std::uint32_t reflection_span = span(init2[20]);
  const WORD gains[6] = {init1[15], init1[23], init1[31], init2[7], init2[15], init2[23]};
  for (int k = 0; k < 6; ++k) {
    s.reflection_gain[k] = nibble_share(gains[k] >> 4);
    s.reflection_delay[k] = reflection_span * kReflectionSteps[k] / 26;
  }

  const std::uint32_t tail_size = span(init2[22]);
  const WORD combs[4][2] = {{init1[9], init1[11]}, {init1[17], init1[19]},
                            {init1[25], init1[27]}, {init2[1], init2[3]}};
  const WORD diffusers[2][2] = {{init2[9], init2[11]}, {init2[17], init2[19]}};
  const float loop = 0.7f + 0.29f * decay;
  for (int side = 0; side < 2; ++side) {
    s.reflection_input[side] = 0.5f * byte_share(init3[1 + 2 * side]);
    s.damping[side] = 0.5f * byte_share(init2[29 + 2 * side]);
    for (int j = 0; j < 4; ++j) {
      s.comb_feedback[side][j] = loop * (0.85f + 0.15f * nibble_share(combs[j][side]));
      s.comb_delay[side][j] =
          tail_size * kCombShares[j] / 1024 + kCombSpread * static_cast<std::uint32_t>(side);
    }
    for (int a = 0; a < 2; ++a) {
      s.diffusion[side][a] = 0.4f + 0.3f * nibble_share(diffusers[a][side]);
      s.diffuser_delay[side][a] = reflection_span / kDiffuserDivisors[a] +
                                  kDiffuserSpread * static_cast<std::uint32_t>(side);
    }
  }
  return s;
}

ReverbProcessor::ReverbProcessor() {
  reflections_.allocate(kLongestSpan, kBlock);
  for (auto& side : combs_)
    for (auto& line : side) line.allocate(kLongestComb + 1, kBlock);
  for (auto& side : diffusers_)
    for (auto& line : side) line.allocate(kLongestDiffuser, kBlock);
}

std::uint32_t ReverbProcessor::reach() { return kLongestSpan; }

void ReverbProcessor::clear() {
  reflections_.clear();
  for (auto& side : combs_)
    for (auto& line : side) line.clear();
  for (auto& side : diffusers_)
    for (auto& line : side) line.clear();
}

template <bool kMeasure>
float ReverbProcessor::run_block(const float* in, float* out, std::uint32_t n) {
  const ReverbSettings& s = settings_;
  alignas(16) float input[2][kBlock];
  alignas(16) float even[kBlock];  // reflections 1, 3 and 5, on the left
  alignas(16) float odd[kBlock];   // reflections 2, 4 and 6, on the right
  alignas(16) float tail_in[kBlock];
  alignas(16) float tail[2][kBlock];
  for (std::uint32_t i = 0; i < n; ++i) {
    input[0][i] = in[2 * i];
    input[1][i] = in[2 * i + 1];
  }
  float peak = 0.0f;

  float* line = reflections_.begin_block(n);
  scale(even, line - s.reflection_delay[0], s.reflection_gain[0], n);
  add_scaled(even, line - s.reflection_delay[2], s.reflection_gain[2], n);
  add_scaled(even, line - s.reflection_delay[4], s.reflection_gain[4], n);
  scale(odd, line - s.reflection_delay[1], s.reflection_gain[1], n);
  add_scaled(odd, line - s.reflection_delay[3], s.reflection_gain[3], n);
  add_scaled(odd, line - s.reflection_delay[5], s.reflection_gain[5], n);
  feed_reflections(line, input[0], input[1], line - s.reflection_delay[5], s.reflection_input[0],
                   s.reflection_input[1], s.echo, n);
  if constexpr (kMeasure) peak = std::max(peak, peak_of(line, n));
  reflections_.end_block(n);

  for (int side = 0; side < 2; ++side) {
    scale(tail_in, input[side], s.tail_input, n);
    std::fill(tail[side], tail[side] + n, 0.0f);
    const float keep = 1.0f - s.damping[side];
    for (int j = 0; j < 4; ++j) {
      BlockDelayLine& comb_line = combs_[side][j];
      line = comb_line.begin_block(n);
      const float feedback = s.comb_feedback[side][j];
      comb(line, line - s.comb_delay[side][j] - 1, tail_in, tail[side], feedback * keep,
           feedback * s.damping[side], n);
      if constexpr (kMeasure) peak = std::max(peak, peak_of(line, n));
      comb_line.end_block(n);
    }
    for (int a = 0; a < 2; ++a) {
      BlockDelayLine& diffuser = diffusers_[side][a];
      line = diffuser.begin_block(n);
      diffuse(line, line - s.diffuser_delay[side][a], tail[side], s.diffusion[side][a], n);
      if constexpr (kMeasure) peak = std::max(peak, peak_of(line, n));
      diffuser.end_block(n);
    }
  }

  const float own = s.level * s.own_side;
  const float other = s.level - own;
  for (std::uint32_t i = 0; i < n; ++i) {
    const float left = even[i] + tail[0][i];
    const float right = odd[i] + tail[1][i];
    out[2 * i] += own * left + other * right;
    out[2 * i + 1] += other * left + own * right;
  }
  return peak;
}

float ReverbProcessor::run(const float* in, float* out, std::uint32_t frames, bool measure) {
  float peak = 0.0f;
  while (frames > 0) {
    const std::uint32_t n = std::min(frames, kBlock);
    peak = std::max(peak, measure ? run_block<true>(in, out, n) : run_block<false>(in, out, n));
    in += 2 * n;
    out += 2 * n;
    frames -= n;
  }
  return peak;
}

}  // namespace emu
