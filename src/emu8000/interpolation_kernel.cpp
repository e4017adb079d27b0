#include "emu8000/interpolation_kernel.h"

#include <immintrin.h>

namespace emu {

namespace {

void interpolate_plain(const std::int16_t* words, std::uint32_t rel0, std::uint32_t step, std::uint32_t first,
                       std::uint32_t count, const float* gain, float steady_gain, float* row) {
  for (std::uint32_t k = first; k < count; ++k) {
    const std::uint32_t rel = rel0 + k * step;
    const std::int16_t* w = words + (rel >> 16);
    row[k] = catmull_rom(w[0], w[1], w[2], w[3], fraction_of(rel)) * (gain ? gain[k] : steady_gain);
  }
}

void mix_plain(const float* const* rows, const float (*gains)[mix_planes], int voices, std::uint32_t first,
               std::uint32_t count, float* const* planes, const bool* fed) {
  for (int o = 0; o < mix_planes; ++o) {
    for (std::uint32_t k = first; k < count; ++k) {
      float sum = 0.0F;
      if (fed[o])
        for (int v = 0; v < voices; ++v) sum += rows[v][k] * gains[v][o];
      planes[o][k] = sum;
    }
  }
}

void interleave_plain(const float* left, const float* right, float* frames, std::uint32_t first,
                      std::uint32_t count) {
  for (std::uint32_t k = first; k < count; ++k) {
    frames[2 * k] = left[k];
    frames[2 * k + 1] = right[k];
  }
}

std::int16_t output_word(float x) {
  float s = x * 0.25F;
  s = s > 32767.0F ? 32767.0F : s;
  s = s < -32768.0F ? -32768.0F : s;
  // Rounded as a positive number, so that truncation rounds.
  return static_cast<std::int16_t>(static_cast<std::int32_t>(s + 32768.5F) - 32768);
}

void output_plain(const float* in, std::int16_t* out, std::uint32_t first, std::uint32_t count) {
  for (std::uint32_t i = first; i < count; ++i) out[i] = output_word(in[i]);
}

__attribute__((target("avx2"))) inline __m256 curve(__m256 p0, __m256 p1, __m256 p2, __m256 p3, __m256 t) {
  const __m256 three = _mm256_set1_ps(3.0F), half = _mm256_set1_ps(0.5F);
  const __m256 d = _mm256_sub_ps(p1, p2);
  const __m256 a = _mm256_add_ps(_mm256_mul_ps(three, d), _mm256_sub_ps(p3, p0));
  const __m256 b = _mm256_sub_ps(_mm256_sub_ps(_mm256_sub_ps(p0, p1), d), a);
  const __m256 c = _mm256_sub_ps(p2, p0);
  const __m256 inner = _mm256_add_ps(c, _mm256_mul_ps(t, _mm256_add_ps(b, _mm256_mul_ps(t, a))));
  return _mm256_add_ps(p1, _mm256_mul_ps(_mm256_mul_ps(half, t), inner));
}

// Picks lanes `index` (0-15) of the sixteen words lo, hi.
__attribute__((target("avx2"))) inline __m256 pick(__m256 lo, __m256 hi, __m256i index) {
  const __m256 upper = _mm256_castsi256_ps(_mm256_cmpgt_epi32(index, _mm256_set1_epi32(7)));
  return _mm256_blendv_ps(_mm256_permutevar8x32_ps(lo, index), _mm256_permutevar8x32_ps(hi, index), upper);
}

__attribute__((target("avx2"))) void interpolate_avx2(const std::int16_t* words, std::uint32_t available,
                                                      std::uint32_t rel0, std::uint32_t step, std::uint32_t count,
                                                      const float* gain, float steady_gain, float* row) {
  const __m256 steady = _mm256_set1_ps(steady_gain);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i steps = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(static_cast<int>(step)));
  const __m256i fraction_mask = _mm256_set1_epi32(0xFFFF);
  const __m256 unit = _mm256_set1_ps(1.0F / 65536.0F);
  const __m256i one = _mm256_set1_epi32(1);
  const int* pairs = reinterpret_cast<const int*>(words);
  const int* pairs2 = reinterpret_cast<const int*>(words + 2);
  std::uint32_t k = 0;
  const __m256i stride = _mm256_set1_epi32(static_cast<int>(8 * step));
  __m256i rel = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(rel0)), steps);
  for (; k + 8 <= count; k += 8, rel = _mm256_add_epi32(rel, stride)) {
    const std::uint32_t start = rel0 + k * step;
    const __m256i index = _mm256_srli_epi32(rel, 16);
    const __m256 t = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(rel, fraction_mask)), unit);
    __m256 p0, p1, p2, p3;
    const std::uint32_t base = start >> 16;
    const std::uint32_t reach = ((start + 7 * step) >> 16) - base;
    if (reach <= 4 && base + 8 <= available) {
      // All 32 points lie in eight neighbouring words (every pitch below about 0.57).
      const __m256 window = _mm256_cvtepi32_ps(
          _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + base))));
      const __m256i d0 = _mm256_sub_epi32(index, _mm256_set1_epi32(static_cast<int>(base)));
      const __m256i d1 = _mm256_add_epi32(d0, one);
      const __m256i d2 = _mm256_add_epi32(d1, one);
      const __m256i d3 = _mm256_add_epi32(d2, one);
      p0 = _mm256_permutevar8x32_ps(window, d0);
      p1 = _mm256_permutevar8x32_ps(window, d1);
      p2 = _mm256_permutevar8x32_ps(window, d2);
      p3 = _mm256_permutevar8x32_ps(window, d3);
    } else if (reach <= 12 && base + 16 <= available) {
      // All 32 points lie in sixteen neighbouring words: pick them from registers.
      const __m256 lo = _mm256_cvtepi32_ps(
          _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + base))));
      const __m256 hi = _mm256_cvtepi32_ps(
          _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + base + 8))));
      const __m256i d0 = _mm256_sub_epi32(index, _mm256_set1_epi32(static_cast<int>(base)));
      const __m256i d1 = _mm256_add_epi32(d0, one);
      const __m256i d2 = _mm256_add_epi32(d1, one);
      const __m256i d3 = _mm256_add_epi32(d2, one);
      p0 = pick(lo, hi, d0);
      p1 = pick(lo, hi, d1);
      p2 = pick(lo, hi, d2);
      p3 = pick(lo, hi, d3);
    } else {
      // Two words per 32-bit read: (p0, p1) and (p2, p3).
      const __m256i w01 = _mm256_i32gather_epi32(pairs, index, 2);
      const __m256i w23 = _mm256_i32gather_epi32(pairs2, index, 2);
      p0 = _mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_slli_epi32(w01, 16), 16));
      p1 = _mm256_cvtepi32_ps(_mm256_srai_epi32(w01, 16));
      p2 = _mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_slli_epi32(w23, 16), 16));
      p3 = _mm256_cvtepi32_ps(_mm256_srai_epi32(w23, 16));
    }
    _mm256_storeu_ps(row + k, _mm256_mul_ps(curve(p0, p1, p2, p3, t), gain ? _mm256_loadu_ps(gain + k) : steady));
  }
  interpolate_plain(words, rel0, step, k, count, gain, steady_gain, row);
}

__attribute__((target("avx2"))) void mix_avx2(const float* const* rows, const float (*gains)[mix_planes], int voices,
                                              std::uint32_t count, float* const* planes, const bool* fed) {
  std::uint32_t k = 0;
  bool all_fed = true;
  for (int o = 0; o < mix_planes; ++o) all_fed = all_fed && fed[o];
  if (all_fed) {
    // The usual case: every plane is fed, and the tests can go.
    for (; k + 8 <= count; k += 8) {
      __m256 sum[mix_planes];
      for (int o = 0; o < mix_planes; ++o) sum[o] = _mm256_setzero_ps();
      for (int v = 0; v < voices; ++v) {
        const __m256 y = _mm256_loadu_ps(rows[v] + k);
        for (int o = 0; o < mix_planes; ++o)
          sum[o] = _mm256_add_ps(sum[o], _mm256_mul_ps(y, _mm256_set1_ps(gains[v][o])));
      }
      for (int o = 0; o < mix_planes; ++o) _mm256_storeu_ps(planes[o] + k, sum[o]);
    }
  }
  for (; k + 8 <= count; k += 8) {
    __m256 sum[mix_planes];
    for (int o = 0; o < mix_planes; ++o) sum[o] = _mm256_setzero_ps();
    for (int v = 0; v < voices; ++v) {
      const __m256 y = _mm256_loadu_ps(rows[v] + k);
      for (int o = 0; o < mix_planes; ++o)
        if (fed[o]) sum[o] = _mm256_add_ps(sum[o], _mm256_mul_ps(y, _mm256_set1_ps(gains[v][o])));
    }
    for (int o = 0; o < mix_planes; ++o) _mm256_storeu_ps(planes[o] + k, sum[o]);
  }
  mix_plain(rows, gains, voices, k, count, planes, fed);
}

__attribute__((target("avx2"))) void interleave_avx2(const float* left, const float* right, float* frames,
                                                     std::uint32_t count) {
  std::uint32_t k = 0;
  for (; k + 8 <= count; k += 8) {
    const __m256 l = _mm256_loadu_ps(left + k), r = _mm256_loadu_ps(right + k);
    const __m256 lo = _mm256_unpacklo_ps(l, r);  // frames 0 1 | 4 5
    const __m256 hi = _mm256_unpackhi_ps(l, r);  // frames 2 3 | 6 7
    _mm256_storeu_ps(frames + 2 * k, _mm256_permute2f128_ps(lo, hi, 0x20));
    _mm256_storeu_ps(frames + 2 * k + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
  }
  interleave_plain(left, right, frames, k, count);
}

__attribute__((target("avx2"))) void output_avx2(const float* in, std::int16_t* out, std::uint32_t count) {
  const __m256 quarter = _mm256_set1_ps(0.25F), top = _mm256_set1_ps(32767.0F), bottom = _mm256_set1_ps(-32768.0F),
               offset = _mm256_set1_ps(32768.5F);
  const __m256i back = _mm256_set1_epi32(32768);
  std::uint32_t i = 0;
  for (; i + 16 <= count; i += 16) {
    __m256i words[2];
    for (int h = 0; h < 2; ++h) {
      __m256 s = _mm256_mul_ps(_mm256_loadu_ps(in + i + 8 * h), quarter);
      s = _mm256_min_ps(s, top);
      s = _mm256_max_ps(s, bottom);
      words[h] = _mm256_sub_epi32(_mm256_cvttps_epi32(_mm256_add_ps(s, offset)), back);
    }
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(words[0], words[1]), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), packed);
  }
  output_plain(in, out, i, count);
}

bool has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
const bool use_avx2 = has_avx2();

}  // namespace

void interpolate_row(const std::int16_t* words, std::uint32_t available, std::uint32_t rel0, std::uint32_t step,
                     std::uint32_t count, const float* gain, float steady_gain, float* row) {
  if (use_avx2) interpolate_avx2(words, available, rel0, step, count, gain, steady_gain, row);
  else interpolate_plain(words, rel0, step, 0, count, gain, steady_gain, row);
}

void mix_rows(const float* const* rows, const float (*gains)[mix_planes], int voices, std::uint32_t count,
              float* const* planes) {
  bool fed[mix_planes];
  for (int o = 0; o < mix_planes; ++o) {
    fed[o] = false;
    for (int v = 0; v < voices; ++v) fed[o] = fed[o] || gains[v][o] != 0.0F;
  }
  if (use_avx2) mix_avx2(rows, gains, voices, count, planes, fed);
  else mix_plain(rows, gains, voices, 0, count, planes, fed);
}

void interleave(const float* left, const float* right, float* frames, std::uint32_t count) {
  if (use_avx2) interleave_avx2(left, right, frames, count);
  else interleave_plain(left, right, frames, 0, count);
}

void output_words(const float* in, std::int16_t* out, std::uint32_t count) {
  if (use_avx2) output_avx2(in, out, count);
  else output_plain(in, out, 0, count);
}

}  // namespace emu
