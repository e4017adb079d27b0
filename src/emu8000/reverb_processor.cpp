#include "emu8000/reverb_processor.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "emu8000/kernel_set.h"

namespace emu {
namespace {

constexpr std::uint32_t kInner = kEffectBlock / 2;

// The block loops below: every pointer reaches its own range of samples (no delay is shorter
// than a block), which lets the compiler run them several frames at a time.

using ReflectionGains = ReverbProcessor::ReflectionGains;
using TailGains = ReverbProcessor::TailGains;

// The six reflections summed into the left (1, 3, 5) and right (2, 4, 6) sets, and the echo of
// the last one back into the line (kInput: plus the block's input at half rate, `left` and
// `right`, by the sides' shares).
template <bool kInput>
[[gnu::always_inline]] inline void reflect(float* __restrict line, float* __restrict even, float* __restrict odd,
                                           const float* __restrict tap0, const float* __restrict tap1,
                                           const float* __restrict tap2, const float* __restrict tap3,
                                           const float* __restrict tap4, const float* __restrict tap5,
                                           const ReflectionGains& gains, const float* __restrict left,
                                           const float* __restrict right, float left_share, float right_share) {
  const ReflectionGains g = gains;
  for (std::uint32_t i = 0; i < kInner; ++i) {
    const float last = tap5[i];
    even[i] = g.tap[0] * tap0[i] + g.tap[2] * tap2[i] + g.tap[4] * tap4[i];
    odd[i] = g.tap[1] * tap1[i] + g.tap[3] * tap3[i] + g.tap[5] * last;
    if constexpr (kInput)
      line[i] = g.echo * last + (left_share * left[i] + right_share * right[i]);
    else
      line[i] = g.echo * last;
  }
}

// One side's tail, added to its reflections in `result`: four feedback combs with a two-point
// low-pass in the loop (`older` points one frame further back than the comb's delay), summed,
// then two Schroeder all-passes in series. kInput: the side's input at half rate goes into
// every comb, by `share`.
template <bool kInput>
[[gnu::always_inline]] inline void tail(float* __restrict result, float* __restrict comb0, float* __restrict comb1,
                                        float* __restrict comb2, float* __restrict comb3,
                                        const float* __restrict older0, const float* __restrict older1,
                                        const float* __restrict older2, const float* __restrict older3,
                                        float* __restrict diffuser0, float* __restrict diffuser1,
                                        const float* __restrict past0, const float* __restrict past1,
                                        const TailGains& gains, const float* __restrict input, float share) {
  const TailGains g = gains;
  for (std::uint32_t i = 0; i < kInner; ++i) {
    const float a = older0[i + 1], b = older1[i + 1], c = older2[i + 1], d = older3[i + 1];
    const float fed0 = g.direct[0] * a + g.damped[0] * older0[i];
    const float fed1 = g.direct[1] * b + g.damped[1] * older1[i];
    const float fed2 = g.direct[2] * c + g.damped[2] * older2[i];
    const float fed3 = g.direct[3] * d + g.damped[3] * older3[i];
    if constexpr (kInput) {
      const float in = share * input[i];
      comb0[i] = fed0 + in;
      comb1[i] = fed1 + in;
      comb2[i] = fed2 + in;
      comb3[i] = fed3 + in;
    } else {
      comb0[i] = fed0;
      comb1[i] = fed1;
      comb2[i] = fed2;
      comb3[i] = fed3;
    }
    const float sum = (a + b) + (c + d);
    const float into0 = sum + g.diffusion[0] * past0[i];
    diffuser0[i] = into0;
    const float between = past0[i] - g.diffusion[0] * into0;
    const float into1 = between + g.diffusion[1] * past1[i];
    diffuser1[i] = into1;
    result[i] += past1[i] - g.diffusion[1] * into1;
  }
}

// One side of the block's input at half rate: the mean of each pair of frames. Returns the
// bits of the input ORed together.
std::uint32_t halve(const float* __restrict in, float* __restrict half) {
  const __m128 one_half = _mm_set1_ps(0.5f);
  __m128 bits = _mm_setzero_ps();
  for (std::uint32_t i = 0; i < kInner; i += 4) {
    const __m128 first = _mm_loadu_ps(in + 2 * i);
    const __m128 second = _mm_loadu_ps(in + 2 * i + 4);
    bits = _mm_or_ps(bits, _mm_or_ps(first, second));
    const __m128 even = _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 odd = _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1));
    _mm_storeu_ps(half + i, _mm_mul_ps(one_half, _mm_add_ps(even, odd)));
  }
  const __m128i words = _mm_castps_si128(bits);
  const __m128i pairs = _mm_or_si128(words, _mm_shuffle_epi32(words, _MM_SHUFFLE(1, 0, 3, 2)));
  const __m128i all = _mm_or_si128(pairs, _mm_shuffle_epi32(pairs, _MM_SHUFFLE(2, 3, 0, 1)));
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(all));
}

// The input into the reflection line (both sides) and every comb.
[[gnu::always_inline]] inline void take_input(const float* __restrict left, const float* __restrict right,
                                              float* __restrict reflections, float* __restrict left0,
                                              float* __restrict left1, float* __restrict left2, float* __restrict left3,
                                              float* __restrict right0, float* __restrict right1,
                                              float* __restrict right2, float* __restrict right3, float left_reflection,
                                              float right_reflection, float tail) {
  for (std::uint32_t i = 0; i < kInner; ++i) {
    reflections[i] += left_reflection * left[i] + right_reflection * right[i];
    const float left_tail = tail * left[i], right_tail = tail * right[i];
    left0[i] += left_tail;
    left1[i] += left_tail;
    left2[i] += left_tail;
    left3[i] += left_tail;
    right0[i] += right_tail;
    right1[i] += right_tail;
    right2[i] += right_tail;
    right3[i] += right_tail;
  }
}

// The half-rate return of each side, mixed across by `own` and `other`, into the block's frames:
// each value sounds on the second frame of its pair, the mean of it and the one before on the
// first. Added to out, or (with `with`) stored there as out + (with + the return).
[[gnu::always_inline]] inline void draw_out(const float* left_sum, const float* right_sum, float own, float other,
                                            float* last_return, float* const out[2], const float* const with[2]) {
  const __m128 one_half = _mm_set1_ps(0.5f);
  const __m128 own4 = _mm_set1_ps(own), other4 = _mm_set1_ps(other);
  // The values before each group of four, rotated so that the last is first.
  __m128 before[2] = {_mm_set_ss(last_return[0]), _mm_set_ss(last_return[1])};
  for (std::uint32_t i = 0; i < kInner; i += 4) {
    const __m128 left = _mm_loadu_ps(left_sum + i), right = _mm_loadu_ps(right_sum + i);
    const __m128 mixed[2] = {_mm_add_ps(_mm_mul_ps(own4, left), _mm_mul_ps(other4, right)),
                             _mm_add_ps(_mm_mul_ps(other4, left), _mm_mul_ps(own4, right))};
    for (int side = 0; side < 2; ++side) {
      const __m128 later = mixed[side];
      const __m128 rotated = _mm_shuffle_ps(later, later, _MM_SHUFFLE(2, 1, 0, 3));
      const __m128 earlier = _mm_move_ss(rotated, before[side]);
      before[side] = rotated;
      const __m128 first = _mm_mul_ps(one_half, _mm_add_ps(earlier, later));
      __m128 low = _mm_unpacklo_ps(first, later), high = _mm_unpackhi_ps(first, later);
      float* const at = out[side] + 2 * i;
      if (with) {
        low = _mm_add_ps(_mm_loadu_ps(with[side] + 2 * i), low);
        high = _mm_add_ps(_mm_loadu_ps(with[side] + 2 * i + 4), high);
      }
      _mm_storeu_ps(at, _mm_add_ps(_mm_loadu_ps(at), low));
      _mm_storeu_ps(at + 4, _mm_add_ps(_mm_loadu_ps(at + 4), high));
    }
  }
  last_return[0] = _mm_cvtss_f32(before[0]);
  last_return[1] = _mm_cvtss_f32(before[1]);
}

float peak_of(const float* samples) {
  float peak = 0.0f;
  for (std::uint32_t i = 0; i < kInner; ++i) peak = std::max(peak, std::fabs(samples[i]));
  return peak;
}

// Where a block's loops read and write in every line.
struct ReverbTaps {
  float* reflections;
  const float* reflected[6];
  float* combs[2][4];
  const float* older[2][4];
  float* diffusers[2][2];
  const float* past[2][2];
};

// The shares of the input, and its two sides at half rate (or none).
struct ReverbInput {
  const float* half[2];
  float reflection[2];
  float tail;
};

// A block's return, drawn out into out (see draw_out), with the input into the lines if
// there is one.
template <bool kInput>
[[gnu::always_inline]] inline void play_block(const ReverbTaps& t, const ReflectionGains& gains,
                                              const TailGains (&tails)[2], float own, float other,
                                              const ReverbInput& in, float* last_return, float* const out[2],
                                              const float* const with[2]) {
  alignas(32) float sums[2][kInner];  // each side's reflections (1, 3, 5 left), then its tail
  reflect<kInput>(t.reflections, sums[0], sums[1], t.reflected[0], t.reflected[1], t.reflected[2], t.reflected[3],
                  t.reflected[4], t.reflected[5], gains, in.half[0], in.half[1], in.reflection[0], in.reflection[1]);
  for (int side = 0; side < 2; ++side) {
    float* const* comb = t.combs[side];
    const float* const* older = t.older[side];
    tail<kInput>(sums[side], comb[0], comb[1], comb[2], comb[3], older[0], older[1], older[2], older[3],
                 t.diffusers[side][0], t.diffusers[side][1], t.past[side][0], t.past[side][1], tails[side],
                 in.half[side], in.tail);
  }
  draw_out(sums[0], sums[1], own, other, last_return, out, with);
}

[[gnu::always_inline]] inline void play_whole_block(const ReverbTaps& t, const ReflectionGains& gains,
                                                    const TailGains (&tails)[2], float own, float other,
                                                    const ReverbInput* in, float* last_return, float* const out[2],
                                                    const float* const with[2]) {
  if (in)
    play_block<true>(t, gains, tails, own, other, *in, last_return, out, with);
  else
    play_block<false>(t, gains, tails, own, other, ReverbInput{}, last_return, out, with);
}

}  // namespace

ReverbProcessor::ReverbProcessor() {
  constexpr std::size_t keep =
      std::max({longest_reverb_span / 2 + 1, longest_reverb_comb / 2 + 2, longest_reverb_diffuser / 2 + 1});
  lines_.allocate(kLines, keep, kInner, 2);  // the chorus has 0 and 1
}

std::uint32_t ReverbProcessor::reach() { return longest_reverb_span + 2; }

void ReverbProcessor::configure(const ReverbSettings& settings) {
  settings_ = settings;
  // Into half-rate frames, never shorter than a block.
  const auto inner = [](std::uint32_t& frames) { frames = std::max((frames + 1) / 2, kInner); };
  for (auto& delay : settings_.reflection_delay) inner(delay);
  for (auto& side : settings_.comb_delay)
    for (auto& delay : side) inner(delay);
  for (auto& side : settings_.diffuser_delay)
    for (auto& delay : side) inner(delay);

  const ReverbSettings& s = settings_;
  for (int k = 0; k < 6; ++k) reflection_gains_.tap[k] = s.reflection_gain[k];
  reflection_gains_.echo = s.echo;
  for (int side = 0; side < 2; ++side) {
    TailGains& gains = tail_gains_[side];
    for (int j = 0; j < 4; ++j) {
      const float feedback = s.comb_feedback[side][j];
      gains.direct[j] = feedback * (1.0f - s.damping[side]);
      gains.damped[j] = feedback * s.damping[side];
    }
    for (int a = 0; a < 2; ++a) gains.diffusion[a] = s.diffusion[side][a];
  }
  own_ = s.level * s.own_side;
  other_ = s.level - own_;
}

void ReverbProcessor::clear() {
  lines_.clear();
  prepared_ = false;
  last_return_[0] = last_return_[1] = 0.0f;
}

void ReverbProcessor::make(const float* half, float* const out[2], const float* const with[2]) {
  const ReverbSettings& s = settings_;
  ReverbTaps t;
  t.reflections = lines_.block(kReflectionLine);
  for (int k = 0; k < 6; ++k) t.reflected[k] = lines_.behind(kReflectionLine, s.reflection_delay[k]);
  for (int side = 0; side < 2; ++side) {
    for (int j = 0; j < 4; ++j) {
      const std::size_t line = comb_line(side, j);
      t.combs[side][j] = lines_.block(line);
      t.older[side][j] = lines_.behind(line, s.comb_delay[side][j] + 1);
    }
    for (int a = 0; a < 2; ++a) {
      const std::size_t line = diffuser_line(side, a);
      t.diffusers[side][a] = lines_.block(line);
      t.past[side][a] = lines_.behind(line, s.diffuser_delay[side][a]);
    }
  }
  if (half) {
    const ReverbInput in = {{half, half}, {s.reflection_input[0], s.reflection_input[1]}, s.tail_input};
    Kernel<play_whole_block>::run(t, reflection_gains_, tail_gains_, own_, other_, &in, last_return_, out, with);
  } else {
    Kernel<play_whole_block>::run(t, reflection_gains_, tail_gains_, own_, other_, nullptr, last_return_, out, with);
  }
}

void ReverbProcessor::prepare(float* const out[2], const float* const with[2]) {
  make(nullptr, out, with);
  prepared_ = true;
}

ReverbProcessor::Fed ReverbProcessor::play(const float* in, float* const out[2], const float* const with[2],
                                           bool measure) {
  alignas(32) float half[kInner];
  const std::uint32_t bits = halve(in, half);
  make(half, out, with);
  return finish(bits, measure);
}

ReverbProcessor::Fed ReverbProcessor::feed(const float* in, bool measure) {
  const ReverbSettings& s = settings_;
  if (!prepared_)
    for (std::size_t line = 0; line < kLines; ++line) std::fill(lines_.block(line), lines_.block(line) + kInner, 0.0f);
  float* comb[2][4];
  for (int side = 0; side < 2; ++side)
    for (int j = 0; j < 4; ++j) comb[side][j] = lines_.block(comb_line(side, j));
  alignas(32) float half[kInner];
  const std::uint32_t bits = halve(in, half);
  Kernel<take_input>::run(half, half, lines_.block(kReflectionLine), comb[0][0], comb[0][1], comb[0][2], comb[0][3],
                          comb[1][0], comb[1][1], comb[1][2], comb[1][3], s.reflection_input[0], s.reflection_input[1],
                          s.tail_input);
  return finish(bits, measure);
}

ReverbProcessor::Fed ReverbProcessor::finish(std::uint32_t bits, bool measure) {
  float peak = 0.0f;
  if (measure)
    for (std::size_t line = 0; line < kLines; ++line) peak = std::max(peak, peak_of(lines_.block(line)));
  lines_.end_block();
  prepared_ = false;
  return {(bits & 0x7FFFFFFFu) != 0, peak};
}

}  // namespace emu
