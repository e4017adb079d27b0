#include "emu8000/reverb_processor.h"
#include "emu8000/wide_loop.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace emu {
namespace {

constexpr std::uint32_t kInner = kEffectBlock / 2;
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

// The block loops below: every pointer reaches its own range of samples (no delay is shorter
// than a block), which lets the compiler run them several frames at a time.

struct ReflectionGains {
  float tap[6];
  float echo;
};

// The six reflections summed into the left (1, 3, 5) and right (2, 4, 6) sets, and the echo of
// the last one back into the line.
QUENDA_WIDE_LOOP void reflect(float* __restrict line, float* __restrict even,
                              float* __restrict odd, const float* __restrict tap0,
                              const float* __restrict tap1, const float* __restrict tap2,
                              const float* __restrict tap3, const float* __restrict tap4,
                              const float* __restrict tap5, const ReflectionGains& gains) {
  const ReflectionGains g = gains;
  for (std::uint32_t i = 0; i < kInner; ++i) {
    const float last = tap5[i];
    even[i] = g.tap[0] * tap0[i] + g.tap[2] * tap2[i] + g.tap[4] * tap4[i];
    odd[i] = g.tap[1] * tap1[i] + g.tap[3] * tap3[i] + g.tap[5] * last;
    line[i] = g.echo * last;
  }
}

struct TailGains {
  float direct[4];  // the share of a comb's delayed frame that goes back in
  float damped[4];  // and of the frame before it
  float diffusion[2];
};

// One side's tail: four feedback combs with a two-point low-pass in the loop (`older` points one
// frame further back than the comb's delay), summed, then two Schroeder all-passes in series.
QUENDA_WIDE_LOOP void tail(float* __restrict result, float* __restrict comb0,
                           float* __restrict comb1, float* __restrict comb2,
                           float* __restrict comb3, const float* __restrict older0,
                           const float* __restrict older1, const float* __restrict older2,
                           const float* __restrict older3, float* __restrict diffuser0,
                           float* __restrict diffuser1, const float* __restrict past0,
                           const float* __restrict past1, const TailGains& gains) {
  const TailGains g = gains;
  for (std::uint32_t i = 0; i < kInner; ++i) {
    const float a = older0[i + 1], b = older1[i + 1], c = older2[i + 1], d = older3[i + 1];
    comb0[i] = g.direct[0] * a + g.damped[0] * older0[i];
    comb1[i] = g.direct[1] * b + g.damped[1] * older1[i];
    comb2[i] = g.direct[2] * c + g.damped[2] * older2[i];
    comb3[i] = g.direct[3] * d + g.damped[3] * older3[i];
    const float sum = (a + b) + (c + d);
    const float into0 = sum + g.diffusion[0] * past0[i];
    diffuser0[i] = into0;
    const float between = past0[i] - g.diffusion[0] * into0;
    const float into1 = between + g.diffusion[1] * past1[i];
    diffuser1[i] = into1;
    result[i] = past1[i] - g.diffusion[1] * into1;
  }
}

// One side of the block's input at half rate: the mean of each pair of frames.
void halve(const float* __restrict in, float* __restrict half) {
#if defined(__SSE2__)
  const __m128 one_half = _mm_set1_ps(0.5f);
  for (std::uint32_t i = 0; i < kInner; i += 4) {
    const __m128 first = _mm_loadu_ps(in + 2 * i);
    const __m128 second = _mm_loadu_ps(in + 2 * i + 4);
    const __m128 even = _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 odd = _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1));
    _mm_storeu_ps(half + i, _mm_mul_ps(one_half, _mm_add_ps(even, odd)));
  }
#else
  for (std::uint32_t i = 0; i < kInner; ++i) half[i] = 0.5f * (in[2 * i] + in[2 * i + 1]);
#endif
}

// The input into the reflection line (both sides) and every comb.
QUENDA_WIDE_LOOP void take_input(const float* __restrict left, const float* __restrict right,
                                 float* __restrict reflections, float* __restrict left0,
                                 float* __restrict left1, float* __restrict left2,
                                 float* __restrict left3, float* __restrict right0,
                                 float* __restrict right1, float* __restrict right2,
                                 float* __restrict right3, float left_reflection,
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
// first.
void draw_out(const float* left_sum, const float* right_sum, float own, float other,
              float* last_return, float* const out[2]) {
  alignas(32) float mixed[2][kInner + 1];  // the previous block's last value first
  mixed[0][0] = last_return[0];
  mixed[1][0] = last_return[1];
  for (std::uint32_t i = 0; i < kInner; ++i) {
    mixed[0][i + 1] = own * left_sum[i] + other * right_sum[i];
    mixed[1][i + 1] = other * left_sum[i] + own * right_sum[i];
  }
  for (int side = 0; side < 2; ++side) {
    const float* __restrict from = mixed[side];
    float* __restrict to = out[side];
#if defined(__SSE2__)
    const __m128 one_half = _mm_set1_ps(0.5f);
    for (std::uint32_t i = 0; i < kInner; i += 4) {
      const __m128 later = _mm_loadu_ps(from + i + 1);
      const __m128 first = _mm_mul_ps(one_half, _mm_add_ps(_mm_loadu_ps(from + i), later));
      float* const at = to + 2 * i;
      _mm_storeu_ps(at, _mm_add_ps(_mm_loadu_ps(at), _mm_unpacklo_ps(first, later)));
      _mm_storeu_ps(at + 4, _mm_add_ps(_mm_loadu_ps(at + 4), _mm_unpackhi_ps(first, later)));
    }
#else
    for (std::uint32_t i = 0; i < kInner; ++i) {
      to[2 * i] += 0.5f * (from[i] + from[i + 1]);
      to[2 * i + 1] += from[i + 1];
    }
#endif
    last_return[side] = from[kInner];
  }
}

float peak_of(const float* samples) {
  float peak = 0.0f;
  for (std::uint32_t i = 0; i < kInner; ++i) peak = std::max(peak, std::fabs(samples[i]));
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
  s.tail_input = byte_share(init4[31]);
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
  unsigned stagger = 2;  // the chorus has 0 and 1
  reflections_.allocate(kLongestSpan / 2 + 1, kInner, stagger++);
  for (auto& side : combs_)
    for (auto& line : side) line.allocate(kLongestComb / 2 + 2, kInner, stagger++);
  for (auto& side : diffusers_)
    for (auto& line : side) line.allocate(kLongestDiffuser / 2 + 1, kInner, stagger++);
}

std::uint32_t ReverbProcessor::reach() { return kLongestSpan + 2; }

void ReverbProcessor::configure(const ReverbSettings& settings) {
  settings_ = settings;
  // Into half-rate frames, never shorter than a block.
  const auto inner = [](std::uint32_t& frames) { frames = std::max((frames + 1) / 2, kInner); };
  for (auto& delay : settings_.reflection_delay) inner(delay);
  for (auto& side : settings_.comb_delay)
    for (auto& delay : side) inner(delay);
  for (auto& side : settings_.diffuser_delay)
    for (auto& delay : side) inner(delay);
}

void ReverbProcessor::clear() {
  reflections_.clear();
  for (auto& side : combs_)
    for (auto& line : side) line.clear();
  for (auto& side : diffusers_)
    for (auto& line : side) line.clear();
  prepared_ = false;
  last_return_[0] = last_return_[1] = 0.0f;
}

void ReverbProcessor::begin_blocks() {
  reflection_block_ = reflections_.begin_block(kInner);
  for (int side = 0; side < 2; ++side) {
    for (int j = 0; j < 4; ++j) comb_block_[side][j] = combs_[side][j].begin_block(kInner);
    for (int a = 0; a < 2; ++a) diffuser_block_[side][a] = diffusers_[side][a].begin_block(kInner);
  }
}

void ReverbProcessor::end_blocks() {
  reflections_.end_block(kInner);
  for (auto& side : combs_)
    for (auto& line : side) line.end_block(kInner);
  for (auto& side : diffusers_)
    for (auto& line : side) line.end_block(kInner);
}

void ReverbProcessor::prepare(float* const out[2]) {
  const ReverbSettings& s = settings_;
  begin_blocks();
  alignas(32) float even[kInner];  // reflections 1, 3 and 5, on the left
  alignas(32) float odd[kInner];   // reflections 2, 4 and 6, on the right
  alignas(32) float tails[2][kInner];

  float* const line = reflection_block_;
  const std::uint32_t* delay = s.reflection_delay;
  const ReflectionGains reflection_gains = {
      {s.reflection_gain[0], s.reflection_gain[1], s.reflection_gain[2], s.reflection_gain[3],
       s.reflection_gain[4], s.reflection_gain[5]},
      s.echo};
  reflect(line, even, odd, line - delay[0], line - delay[1], line - delay[2], line - delay[3],
          line - delay[4], line - delay[5], reflection_gains);

  for (int side = 0; side < 2; ++side) {
    TailGains gains;
    float* const* comb = comb_block_[side];
    const float* older[4];
    for (int j = 0; j < 4; ++j) {
      const float feedback = s.comb_feedback[side][j];
      gains.direct[j] = feedback * (1.0f - s.damping[side]);
      gains.damped[j] = feedback * s.damping[side];
      older[j] = comb[j] - s.comb_delay[side][j] - 1;
    }
    float* const* diffuser = diffuser_block_[side];
    const float* past[2];
    for (int a = 0; a < 2; ++a) {
      gains.diffusion[a] = s.diffusion[side][a];
      past[a] = diffuser[a] - s.diffuser_delay[side][a];
    }
    tail(tails[side], comb[0], comb[1], comb[2], comb[3], older[0], older[1], older[2], older[3],
         diffuser[0], diffuser[1], past[0], past[1], gains);
  }

  for (std::uint32_t i = 0; i < kInner; ++i) {
    even[i] += tails[0][i];
    odd[i] += tails[1][i];
  }
  const float own = s.level * s.own_side;
  draw_out(even, odd, own, s.level - own, last_return_, out);
  prepared_ = true;
}

float ReverbProcessor::feed(const float* const in[2], bool measure) {
  const ReverbSettings& s = settings_;
  if (!prepared_) {
    begin_blocks();
    std::fill(reflection_block_, reflection_block_ + kInner, 0.0f);
    for (auto& side : comb_block_)
      for (float* block : side) std::fill(block, block + kInner, 0.0f);
    for (auto& side : diffuser_block_)
      for (float* block : side) std::fill(block, block + kInner, 0.0f);
  }
  float* const* left = comb_block_[0];
  float* const* right = comb_block_[1];
  alignas(32) float input[2][kInner];
  halve(in[0], input[0]);
  halve(in[1], input[1]);
  take_input(input[0], input[1], reflection_block_, left[0], left[1], left[2], left[3], right[0],
             right[1], right[2], right[3], s.reflection_input[0], s.reflection_input[1],
             s.tail_input);
  float peak = 0.0f;
  if (measure) {
    peak = peak_of(reflection_block_);
    for (auto& side : comb_block_)
      for (float* block : side) peak = std::max(peak, peak_of(block));
    for (auto& side : diffuser_block_)
      for (float* block : side) peak = std::max(peak, peak_of(block));
  }
  end_blocks();
  prepared_ = false;
  return peak;
}

}  // namespace emu
