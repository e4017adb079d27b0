#pragma once
// The voices' inner loops: the four-point cubic B-spline over plain neighbouring words times a
// gain per frame, the mix of the voices' rows into the planes of the mix, and the conversion of
// the output to 16 bits.
// Two versions of each give the same samples bit for bit: eight frames at a time with the AVX2
// kernels (kernel_set.h), one at a time otherwise.
#include <cstdint>

namespace emu {

// For each frame k: row[k] = gain[k] * the interpolated word at position rel_k = rel0 + k * step
// (16-bit fraction, counted from words[0]; words[rel_k >> 16] is the point before,
// words[(rel_k >> 16) + 1] the word heard at fraction 0). `available` words may be read, at
// least (rel_last >> 16) + 4. Without `gain`, every frame's gain is `steady_gain`.
void interpolate_row(const std::int16_t* words, std::uint32_t available, std::uint32_t rel0, std::uint32_t step,
                     std::uint32_t count, const float* gain, float steady_gain, float* row);

// The four planes of the mix: dry left and right, and the chorus and reverb sends (mono); each
// sounding voice's row goes into them with its four gains.
inline constexpr int mix_planes = 4;
// planes[o][k] = the sum over the voices, in order, of rows[v][k] * gains[v][o]; planes that no
// voice feeds (all gains 0) are only cleared.
void mix_rows(const float* const* rows, const float (*gains)[mix_planes], int voices, std::uint32_t count,
              float* const* planes);

// A left and a right run into interleaved L, R frames: out[2k] = left[k] / 4 and
// out[2k + 1] = right[k] / 4, each saturated to 16 bits and rounded half up.
void output_frames(const float* left, const float* right, std::int16_t* out, std::uint32_t count);

// One point, in the same arithmetic as the eight-frame version: the uniform cubic B-spline of
// the four words p0 ... p3 at t between p1 and p2, the curve the chip's interpolator was measured
// to follow. It smooths: at t = 0 it gives (p0 + 4 p1 + p2) / 6, not p1.
// As s + t (c + t (b + t a)), the coefficients sharing their differences:
// s = (p0 + 4 p1 + p2) / 6, c = (p2 - p0) / 2, b = (p0 - 2 p1 + p2) / 2 = ((p0 - p1) - d) / 2 and
// a = (3 d + p3 - p0) / 6, with d = p1 - p2.
inline constexpr float one_sixth = 1.0F / 6.0F;
inline float b_spline(float p0, float p1, float p2, float p3, float t) {
  const float d = p1 - p2;
  const float a = (3.0F * d + (p3 - p0)) * one_sixth;
  const float b = ((p0 - p1) - d) * 0.5F;
  const float c = (p2 - p0) * 0.5F;
  const float s = ((p0 + p2) + 4.0F * p1) * one_sixth;
  return s + t * (c + t * (b + t * a));
}

inline float fraction_of(std::uint32_t position) { return static_cast<float>(position & 0xFFFF) * (1.0F / 65536.0F); }

}  // namespace emu
