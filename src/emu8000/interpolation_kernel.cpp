#include "emu8000/interpolation_kernel.h"

#include <immintrin.h>

#include <algorithm>

#include "emu8000/kernel_set.h"

namespace emu {

namespace {

void interpolate_plain(const std::int16_t* words, std::uint32_t rel0, std::uint32_t step, std::uint32_t first,
                       std::uint32_t count, const float* gain, float steady_gain, float* row) {
  for (std::uint32_t k = first; k < count; ++k) {
    const std::uint32_t rel = rel0 + k * step;
    const std::int16_t* w = words + (rel >> 16);
    row[k] = b_spline(w[0], w[1], w[2], w[3], fraction_of(rel)) * (gain ? gain[k] : steady_gain);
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

std::int16_t output_word(float x) {
  float s = x * 0.25F;
  s = s > 32767.0F ? 32767.0F : s;
  s = s < -32768.0F ? -32768.0F : s;
  // Rounded as a positive number, so that truncation rounds.
  return static_cast<std::int16_t>(static_cast<std::int32_t>(s + 32768.5F) - 32768);
}

void output_frames_plain(const float* left, const float* right, std::int16_t* out, std::uint32_t first,
                         std::uint32_t count) {
  for (std::uint32_t k = first; k < count; ++k) {
    out[2 * k] = output_word(left[k]);
    out[2 * k + 1] = output_word(right[k]);
  }
}

// The coefficients of b_spline, eight segments at a time.
struct Cubics {
  __m256 a, b, c, s;
};

__attribute__((target("avx2"))) inline Cubics cubics(__m256 p0, __m256 p1, __m256 p2, __m256 p3) {
  const __m256 three = _mm256_set1_ps(3.0F), four = _mm256_set1_ps(4.0F), half = _mm256_set1_ps(0.5F),
               sixth = _mm256_set1_ps(one_sixth);
  const __m256 d = _mm256_sub_ps(p1, p2);
  return {_mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(three, d), _mm256_sub_ps(p3, p0)), sixth),
          _mm256_mul_ps(_mm256_sub_ps(_mm256_sub_ps(p0, p1), d), half), _mm256_mul_ps(_mm256_sub_ps(p2, p0), half),
          _mm256_mul_ps(_mm256_add_ps(_mm256_add_ps(p0, p2), _mm256_mul_ps(four, p1)), sixth)};
}

__attribute__((target("avx2"))) inline __m256 curve(__m256 p0, __m256 p1, __m256 p2, __m256 p3, __m256 t) {
  const Cubics k = cubics(p0, p1, p2, p3);
  const __m256 inner = _mm256_add_ps(k.c, _mm256_mul_ps(t, _mm256_add_ps(k.b, _mm256_mul_ps(t, k.a))));
  return _mm256_add_ps(k.s, _mm256_mul_ps(t, inner));
}

__attribute__((target("avx2"))) inline __m256 fractions(__m256i rel) {
  return _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(rel, _mm256_set1_epi32(0xFFFF))),
                       _mm256_set1_ps(1.0F / 65536.0F));
}

__attribute__((target("avx2"))) inline __m256 widen(__m128i words) {
  return _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(words));
}

__attribute__((target("avx2"))) inline __m256 eight_words(const std::int16_t* words) {
  return widen(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words)));
}

// At most one word a frame, neighbouring frames share their segments: each segment's cubic is
// worked out once per chunk of frames, and any four frames in a row lie in four segments in a
// row, which a byte shuffle within each 128-bit lane picks.
// The frames then take the fraction f = 65536 t as it is: with the coefficients scaled by powers
// of two, a' = a / 2^48, b' = b / 2^32, c' = c / 2^16, the products and sums of
// s + f (c' + f (b' + f a')) are those of s + t (c + t (b + t a)) scaled by powers of two, so
// they round alike and give the same bits (b and c are halves of integers and a at least a sixth
// unless 0, so no value but 0 comes below 2^-100, far above the smallest normal float, where
// scaling would round apart).
constexpr std::uint32_t chunk_frames = 256;
// (Any step up to one word would do; above about half a word the chunk's segments cost more
// than fetching each frame's words.)
constexpr std::uint32_t segment_steps = 0x9000;
constexpr std::uint32_t chunk_segments = chunk_frames + 16;
constexpr float scale_a = 0x1p-48F, scale_b = 0x1p-32F, scale_c = 0x1p-16F;

struct Segments {
  alignas(32) float a[chunk_segments], b[chunk_segments], c[chunk_segments], s[chunk_segments];
};

// Segments [0, n) from words[0 ...], and zeros up to the next multiple of eight past n + 3 (read
// by the permutes, never picked). Words at and past `available` are not read.
__attribute__((target("avx2"))) void prepare_segments(const std::int16_t* words, std::uint32_t available,
                                                      std::uint32_t n, Segments& s) {
  const std::uint32_t filled = (n + 3 + 7) & ~7U;
  std::uint32_t j = 0;
  for (; j < filled && j + 11 <= available; j += 8) {
    const Cubics k = cubics(eight_words(words + j), eight_words(words + j + 1), eight_words(words + j + 2),
                            eight_words(words + j + 3));
    _mm256_store_ps(s.a + j, _mm256_mul_ps(k.a, _mm256_set1_ps(scale_a)));
    _mm256_store_ps(s.b + j, _mm256_mul_ps(k.b, _mm256_set1_ps(scale_b)));
    _mm256_store_ps(s.c + j, _mm256_mul_ps(k.c, _mm256_set1_ps(scale_c)));
    _mm256_store_ps(s.s + j, k.s);
  }
  for (; j < filled; ++j) {
    if (j + 3 < available) {
      const float p0 = words[j], p1 = words[j + 1], p2 = words[j + 2], p3 = words[j + 3];
      const float d = p1 - p2;
      s.a[j] = (3.0F * d + (p3 - p0)) * one_sixth * scale_a;
      s.b[j] = ((p0 - p1) - d) * 0.5F * scale_b;
      s.c[j] = (p2 - p0) * 0.5F * scale_c;
      s.s[j] = ((p0 + p2) + 4.0F * p1) * one_sixth;
    } else {
      s.a[j] = s.b[j] = s.c[j] = s.s[j] = 0.0F;
    }
  }
}

// Lanes 0-3 from segments lo ..., lanes 4-7 from segments hi ..., by byte indices.
__attribute__((target("avx2"))) inline __m256 pick_segments(const float* coefficient, std::uint32_t lo,
                                                            std::uint32_t hi, __m256i bytes) {
  const __m256i window = _mm256_castps_si256(_mm256_loadu2_m128(coefficient + hi, coefficient + lo));
  return _mm256_castsi256_ps(_mm256_shuffle_epi8(window, bytes));
}

// G groups of eight frames from frame k (at position `pos`, the frames' positions `rel`), side
// by side so that their chains of dependent operations overlap.
template <bool Gain, int G>
__attribute__((target("avx2"))) inline void segment_groups(const Segments& s, std::uint32_t step, std::uint32_t pos,
                                                           __m256i rel, std::uint32_t k, const float* gain,
                                                           __m256 steady, float* row) {
  const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0, 0, 0, 4, 4, 4, 4, 8,
                                          8, 8, 8, 12, 12, 12, 12);
  __m256 a[G], b[G], c[G], s0[G], f[G], y[G];
  for (int g = 0; g < G; ++g) {
    const __m256i r = _mm256_add_epi32(rel, _mm256_set1_epi32(static_cast<int>(8 * g * step)));
    const __m256i index = _mm256_srli_epi32(r, 16);
    // Each half's frames from its first frame's segment on.
    const __m256i pick = _mm256_sub_epi32(index, _mm256_shuffle_epi32(index, 0));
    // As byte indices (a byte shuffle is cheaper than a variable permute of floats on AMD's Zen).
    const __m256i bytes =
        _mm256_add_epi8(_mm256_shuffle_epi8(_mm256_slli_epi32(pick, 2), spread), _mm256_set1_epi32(0x03020100));
    const std::uint32_t lo = (pos + 8 * g * step) >> 16, hi = (pos + (8 * g + 4) * step) >> 16;
    a[g] = pick_segments(s.a, lo, hi, bytes);
    b[g] = pick_segments(s.b, lo, hi, bytes);
    c[g] = pick_segments(s.c, lo, hi, bytes);
    s0[g] = pick_segments(s.s, lo, hi, bytes);
    f[g] = _mm256_cvtepi32_ps(_mm256_and_si256(r, _mm256_set1_epi32(0xFFFF)));
  }
  for (int g = 0; g < G; ++g) y[g] = _mm256_add_ps(b[g], _mm256_mul_ps(f[g], a[g]));
  for (int g = 0; g < G; ++g) y[g] = _mm256_add_ps(c[g], _mm256_mul_ps(f[g], y[g]));
  for (int g = 0; g < G; ++g) y[g] = _mm256_add_ps(s0[g], _mm256_mul_ps(f[g], y[g]));
  for (int g = 0; g < G; ++g)
    _mm256_storeu_ps(row + k + 8 * g, _mm256_mul_ps(y[g], Gain ? _mm256_loadu_ps(gain + k + 8 * g) : steady));
}

// Frames [k, end) (a multiple of eight of them, at most chunk_frames, step at most one word).
template <bool Gain>
__attribute__((target("avx2"))) void interpolate_segments(const std::int16_t* words, std::uint32_t available,
                                                          std::uint32_t rel0, std::uint32_t step, std::uint32_t k,
                                                          std::uint32_t end, const float* gain, float steady_gain,
                                                          float* row) {
  Segments s;
  std::uint32_t pos = rel0 + k * step;
  const std::uint32_t first = pos >> 16;
  const std::uint32_t last = (rel0 + (end - 1) * step) >> 16;
  prepare_segments(words + first, available - first, last - first + 1, s);
  const __m256 steady = _mm256_set1_ps(steady_gain);
  const __m256i steps =
      _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(static_cast<int>(step)));
  const __m256i stride = _mm256_set1_epi32(static_cast<int>(16 * step));
  // Counted from the first segment.
  pos -= first << 16;
  __m256i rel = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(pos)), steps);
  for (; k + 16 <= end; k += 16, pos += 16 * step, rel = _mm256_add_epi32(rel, stride))
    segment_groups<Gain, 2>(s, step, pos, rel, k, gain, steady, row);
  if (k < end) segment_groups<Gain, 1>(s, step, pos, rel, k, gain, steady, row);
}

// Faster pitches: each frame's four words are read as one 64-bit load, and the eight frames'
// words transposed into p0 ... p3.
template <bool Gain, int G>
__attribute__((target("avx2"))) inline void fetched_groups(const std::int16_t* words, std::uint32_t step,
                                                           std::uint32_t pos, __m256i rel, std::uint32_t k,
                                                           const float* gain, __m256 steady, float* row) {
  __m256 y[G];
  for (int g = 0; g < G; ++g) {
    __m128i pairs[4];
    for (int f = 0; f < 4; ++f) {
      const __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(words + (pos >> 16)));
      pos += step;
      pairs[f] =
          _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(first), reinterpret_cast<const double*>(words + (pos >> 16))));
      pos += step;
    }
    // Frames f, f+1 as p0 ... p3 each: to p0 p1 of four frames, then p2 p3 of four frames.
    const __m128i u0 = _mm_unpacklo_epi16(pairs[0], pairs[1]), v0 = _mm_unpackhi_epi16(pairs[0], pairs[1]);
    const __m128i u1 = _mm_unpacklo_epi16(pairs[2], pairs[3]), v1 = _mm_unpackhi_epi16(pairs[2], pairs[3]);
    const __m128i lo0 = _mm_unpacklo_epi16(u0, v0), hi0 = _mm_unpackhi_epi16(u0, v0);
    const __m128i lo1 = _mm_unpacklo_epi16(u1, v1), hi1 = _mm_unpackhi_epi16(u1, v1);
    const __m256 p0 = widen(_mm_unpacklo_epi64(lo0, lo1)), p1 = widen(_mm_unpackhi_epi64(lo0, lo1));
    const __m256 p2 = widen(_mm_unpacklo_epi64(hi0, hi1)), p3 = widen(_mm_unpackhi_epi64(hi0, hi1));
    y[g] = curve(p0, p1, p2, p3, fractions(_mm256_add_epi32(rel, _mm256_set1_epi32(static_cast<int>(8 * g * step)))));
  }
  for (int g = 0; g < G; ++g)
    _mm256_storeu_ps(row + k + 8 * g, _mm256_mul_ps(y[g], Gain ? _mm256_loadu_ps(gain + k + 8 * g) : steady));
}

template <bool Gain>
__attribute__((target("avx2"))) void interpolate_fetched(const std::int16_t* words, std::uint32_t rel0,
                                                         std::uint32_t step, std::uint32_t k, std::uint32_t end,
                                                         const float* gain, float steady_gain, float* row) {
  const __m256 steady = _mm256_set1_ps(steady_gain);
  const __m256i steps =
      _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(static_cast<int>(step)));
  const __m256i stride = _mm256_set1_epi32(static_cast<int>(16 * step));
  std::uint32_t pos = rel0 + k * step;
  __m256i rel = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(pos)), steps);
  for (; k + 16 <= end; k += 16, pos += 16 * step, rel = _mm256_add_epi32(rel, stride))
    fetched_groups<Gain, 2>(words, step, pos, rel, k, gain, steady, row);
  if (k < end) fetched_groups<Gain, 1>(words, step, pos, rel, k, gain, steady, row);
}

template <bool Gain>
__attribute__((target("avx2"))) void interpolate_avx2(const std::int16_t* words, std::uint32_t available,
                                                      std::uint32_t rel0, std::uint32_t step, std::uint32_t count,
                                                      const float* gain, float steady_gain, float* row) {
  const std::uint32_t whole = count & ~7U;
  if (step <= segment_steps) {
    for (std::uint32_t k = 0; k < whole; k += chunk_frames)
      interpolate_segments<Gain>(words, available, rel0, step, k, std::min(whole, k + chunk_frames), gain, steady_gain,
                                 row);
  } else {
    interpolate_fetched<Gain>(words, rel0, step, 0, whole, gain, steady_gain, row);
  }
  if (whole == count) return;
  // The last few frames as a group of eight, when the words of all eight may be read: the
  // same arithmetic as one at a time, at a fraction of the cost.
  const std::uint32_t tail = count - whole;
  const std::uint64_t last_word = ((rel0 + std::uint64_t{whole + 7} * step) >> 16) + 3;
  if (last_word >= available) {
    interpolate_plain(words, rel0, step, whole, count, gain, steady_gain, row);
    return;
  }
  alignas(32) float gains[8] = {}, frames[8];
  if (Gain) std::copy(gain + whole, gain + count, gains);
  const std::uint32_t pos = rel0 + whole * step;
  const __m256i rel = _mm256_add_epi32(
      _mm256_set1_epi32(static_cast<int>(pos)),
      _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(static_cast<int>(step))));
  fetched_groups<Gain, 1>(words, step, pos, rel, 0, gains, _mm256_set1_ps(steady_gain), frames);
  std::copy(frames, frames + tail, row + whole);
}

// Eight frames of the planes from frame k; only the fed planes are summed unless all are.
template <bool AllFed>
__attribute__((target("avx2"))) inline void mix_group(const float* const* rows, const float (*gains)[mix_planes],
                                                      int voices, std::uint32_t k, float* const* planes,
                                                      const bool* fed) {
  __m256 sum[mix_planes];
  for (int o = 0; o < mix_planes; ++o) sum[o] = _mm256_setzero_ps();
  for (int v = 0; v < voices; ++v) {
    const __m256 y = _mm256_loadu_ps(rows[v] + k);
    for (int o = 0; o < mix_planes; ++o)
      if (AllFed || fed[o]) sum[o] = _mm256_add_ps(sum[o], _mm256_mul_ps(y, _mm256_set1_ps(gains[v][o])));
  }
  for (int o = 0; o < mix_planes; ++o) _mm256_storeu_ps(planes[o] + k, sum[o]);
}

__attribute__((target("avx2"))) void mix_avx2(const float* const* rows, const float (*gains)[mix_planes], int voices,
                                              std::uint32_t count, float* const* planes, const bool* fed) {
  bool all_fed = true;
  for (int o = 0; o < mix_planes; ++o) all_fed = all_fed && fed[o];
  std::uint32_t k = 0;
  // The usual case: every plane is fed, and the tests can go.
  if (all_fed)
    for (; k + 8 <= count; k += 8) mix_group<true>(rows, gains, voices, k, planes, fed);
  else
    for (; k + 8 <= count; k += 8) mix_group<false>(rows, gains, voices, k, planes, fed);
  mix_plain(rows, gains, voices, k, count, planes, fed);
}

// Up to six voices: two planes at a time, each row read once for them and the voices' gains
// held in registers (a broadcast from memory costs a shuffle on Zen as well as the load), over
// chunks of frames small enough that the rows stay in the first-level cache for the second pass.
constexpr std::uint32_t mix_chunk = 128;
constexpr int planes_at_once = 2;
static_assert(mix_planes % planes_at_once == 0);

template <int V>
__attribute__((target("avx2"))) void mix_few(const float* const* rows, const float (*gains)[mix_planes],
                                             std::uint32_t count, float* const* planes, const bool* fed) {
  constexpr int P = planes_at_once;
  const std::uint32_t whole = count & ~7U;
  for (std::uint32_t from = 0; from < whole; from += mix_chunk) {
    const std::uint32_t to = std::min(whole, from + mix_chunk);
    for (int o = 0; o < mix_planes; o += P) {
      __m256 gain[P][V], keep[P];
      for (int p = 0; p < P; ++p) {
        for (int v = 0; v < V; ++v) gain[p][v] = _mm256_set1_ps(gains[v][o + p]);
        // A plane that no voice feeds is cleared (whatever its products of 0 give).
        keep[p] = _mm256_castsi256_ps(_mm256_set1_epi32(fed[o + p] ? -1 : 0));
      }
      for (std::uint32_t k = from; k < to; k += 8) {
        __m256 sum[P];
        for (int p = 0; p < P; ++p) sum[p] = _mm256_setzero_ps();
        for (int v = 0; v < V; ++v) {
          const __m256 y = _mm256_loadu_ps(rows[v] + k);
          for (int p = 0; p < P; ++p) sum[p] = _mm256_add_ps(sum[p], _mm256_mul_ps(y, gain[p][v]));
        }
        for (int p = 0; p < P; ++p) _mm256_storeu_ps(planes[o + p] + k, _mm256_and_ps(sum[p], keep[p]));
      }
    }
  }
  mix_plain(rows, gains, V, whole, count, planes, fed);
}

// Eight samples as eight words in 32 bits each, in output_word's arithmetic.
__attribute__((target("avx2"))) inline __m256i output_words8(__m256 x) {
  const __m256 quarter = _mm256_set1_ps(0.25F), top = _mm256_set1_ps(32767.0F), bottom = _mm256_set1_ps(-32768.0F),
               offset = _mm256_set1_ps(32768.5F);
  __m256 s = _mm256_mul_ps(x, quarter);
  s = _mm256_min_ps(s, top);
  s = _mm256_max_ps(s, bottom);
  return _mm256_sub_epi32(_mm256_cvttps_epi32(_mm256_add_ps(s, offset)), _mm256_set1_epi32(32768));
}

// The words are in range, so packing them saturates nothing; interleaving them as 32-bit
// pairs first puts each lane's frames in order.
__attribute__((target("avx2"))) void output_frames_avx2(const float* left, const float* right, std::int16_t* out,
                                                        std::uint32_t count) {
  std::uint32_t k = 0;
  for (; k + 8 <= count; k += 8) {
    const __m256i l = output_words8(_mm256_loadu_ps(left + k)), r = output_words8(_mm256_loadu_ps(right + k));
    const __m256i frames = _mm256_packs_epi32(_mm256_unpacklo_epi32(l, r), _mm256_unpackhi_epi32(l, r));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * k), frames);
  }
  output_frames_plain(left, right, out, k, count);
}

}  // namespace

void interpolate_row(const std::int16_t* words, std::uint32_t available, std::uint32_t rel0, std::uint32_t step,
                     std::uint32_t count, const float* gain, float steady_gain, float* row) {
  if (avx2_kernels() && gain)
    interpolate_avx2<true>(words, available, rel0, step, count, gain, steady_gain, row);
  else if (avx2_kernels())
    interpolate_avx2<false>(words, available, rel0, step, count, gain, steady_gain, row);
  else
    interpolate_plain(words, rel0, step, 0, count, gain, steady_gain, row);
}

void mix_rows(const float* const* rows, const float (*gains)[mix_planes], int voices, std::uint32_t count,
              float* const* planes) {
  bool fed[mix_planes];
  for (int o = 0; o < mix_planes; ++o) {
    fed[o] = false;
    for (int v = 0; v < voices; ++v) fed[o] = fed[o] || gains[v][o] != 0.0F;
  }
  if (!avx2_kernels()) {
    mix_plain(rows, gains, voices, 0, count, planes, fed);
    return;
  }
  switch (voices) {
    case 1: mix_few<1>(rows, gains, count, planes, fed); break;
    case 2: mix_few<2>(rows, gains, count, planes, fed); break;
    case 3: mix_few<3>(rows, gains, count, planes, fed); break;
    case 4: mix_few<4>(rows, gains, count, planes, fed); break;
    case 5: mix_few<5>(rows, gains, count, planes, fed); break;
    case 6: mix_few<6>(rows, gains, count, planes, fed); break;
    default: mix_avx2(rows, gains, voices, count, planes, fed);
  }
}

void output_frames(const float* left, const float* right, std::int16_t* out, std::uint32_t count) {
  if (avx2_kernels())
    output_frames_avx2(left, right, out, count);
  else
    output_frames_plain(left, right, out, 0, count);
}

}  // namespace emu
