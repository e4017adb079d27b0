#include "emu8000/interpolation_kernel.h"

#include <immintrin.h>

namespace emu {

namespace {

void interpolate_plain(const std::int16_t* words, std::uint32_t rel0, std::uint32_t step, std::uint32_t first,
                       std::uint32_t count, const float* gain, float* y) {
  for (std::uint32_t k = first; k < count; ++k) {
    const std::uint32_t rel = rel0 + k * step;
    const std::int16_t* w = words + (rel >> 16);
    y[k] = catmull_rom(w[0], w[1], w[2], w[3], fraction_of(rel)) * gain[k];
  }
}

__attribute__((target("avx2"))) void interpolate_avx2(const std::int16_t* words, std::uint32_t rel0,
                                                      std::uint32_t step, std::uint32_t count,
                                                      const float* gain, float* y) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i steps = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(static_cast<int>(step)));
  const __m256i fraction_mask = _mm256_set1_epi32(0xFFFF);
  const __m256 unit = _mm256_set1_ps(1.0F / 65536.0F);
  const __m256 two = _mm256_set1_ps(2.0F), three = _mm256_set1_ps(3.0F), four = _mm256_set1_ps(4.0F),
               five = _mm256_set1_ps(5.0F), half = _mm256_set1_ps(0.5F);
  const int* pairs = reinterpret_cast<const int*>(words);
  const int* pairs2 = reinterpret_cast<const int*>(words + 2);
  std::uint32_t k = 0;
  for (; k + 8 <= count; k += 8) {
    const __m256i rel = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(rel0 + k * step)), steps);
    const __m256i index = _mm256_srli_epi32(rel, 16);
    const __m256 t = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(rel, fraction_mask)), unit);
    // Two words per 32-bit read: (p0, p1) and (p2, p3).
    const __m256i w01 = _mm256_i32gather_epi32(pairs, index, 2);
    const __m256i w23 = _mm256_i32gather_epi32(pairs2, index, 2);
    const __m256 p0 = _mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_slli_epi32(w01, 16), 16));
    const __m256 p1 = _mm256_cvtepi32_ps(_mm256_srai_epi32(w01, 16));
    const __m256 p2 = _mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_slli_epi32(w23, 16), 16));
    const __m256 p3 = _mm256_cvtepi32_ps(_mm256_srai_epi32(w23, 16));
    const __m256 a = _mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(three, _mm256_sub_ps(p1, p2)), p3), p0);
    const __m256 b = _mm256_sub_ps(
        _mm256_add_ps(_mm256_sub_ps(_mm256_mul_ps(two, p0), _mm256_mul_ps(five, p1)), _mm256_mul_ps(four, p2)),
        p3);
    const __m256 c = _mm256_sub_ps(p2, p0);
    const __m256 inner = _mm256_add_ps(c, _mm256_mul_ps(t, _mm256_add_ps(b, _mm256_mul_ps(t, a))));
    const __m256 v = _mm256_add_ps(p1, _mm256_mul_ps(_mm256_mul_ps(half, t), inner));
    _mm256_storeu_ps(y + k, _mm256_mul_ps(v, _mm256_loadu_ps(gain + k)));
  }
  interpolate_plain(words, rel0, step, k, count, gain, y);
}

using Kernel = void (*)(const std::int16_t*, std::uint32_t, std::uint32_t, std::uint32_t, const float*, float*);

void interpolate_scalar(const std::int16_t* words, std::uint32_t rel0, std::uint32_t step, std::uint32_t count,
                        const float* gain, float* y) {
  interpolate_plain(words, rel0, step, 0, count, gain, y);
}

const Kernel kernel = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? interpolate_avx2 : interpolate_scalar;
}();

}  // namespace

void interpolate_run(const std::int16_t* words, std::uint32_t rel0, std::uint32_t step, std::uint32_t count,
                     const float* gain, float* y) {
  kernel(words, rel0, step, count, gain, y);
}

}  // namespace emu
