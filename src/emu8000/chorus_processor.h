#pragma once
// The chorus: one modulated delay line per side with feedback. Its settings come from the
// feedback word (INIT3 channel 9), the delay word (INIT3 channel 12), the depth word (INIT4
// channel 3), the extra delay of the right side (HWCF4, 1/256 frame) and the rate of the
// modulation (HWCF5, in thousandths of a hertz).
#include <cstdint>
#include <vector>

#include "emu8000/effect_registers.h"

namespace emu {

struct ChorusSettings {
  float feedback = 0;     // share of the delayed signal that goes back into the line
  float centre = 1;       // the delay at the middle of the sweep, frames
  float sweep = 0;        // the largest departure from the centre, frames
  float right_extra = 0;  // added to the right side's delay, frames
  std::uint32_t phase_step = 0;  // modulation phase advance per frame, 2^32 = one cycle
};

ChorusSettings decode_chorus(const EffectRegisters& registers);

class ChorusProcessor {
 public:
  static constexpr std::uint32_t kLineFrames = 32768;  // per side, a power of two

  ChorusProcessor();
  void configure(const ChorusSettings& settings);
  // Adds the wet return of `frames` frames (interleaved L,R) of `in` into `out`. With
  // `measure`, returns the largest magnitude written into the lines, else 0.
  float run(const float* in, float* out, std::uint32_t frames, bool measure);
  // Lets `frames` frames pass with the lines silent: only the modulation moves on.
  void skip(std::uint32_t frames);
  void clear();
  // Silent lines and the modulation back at its start.
  void restart();
  // How far back the lines can be read, in frames.
  static constexpr std::uint32_t reach() { return kLineFrames; }

 private:
  static constexpr std::uint32_t kSegment = 16;  // frames between two exact sweep points

  template <bool kMeasure>
  float run_frames(const float* in, float* out, std::uint32_t frames);
  void start_segment();

  ChorusSettings settings_;
  std::vector<float> left_;
  std::vector<float> right_;
  std::uint32_t write_ = 0;
  // The sweep is exact every kSegment frames (counted from the start) and straight between.
  std::uint32_t phase_ = 0;          // phase at the start of the current segment
  std::uint32_t next_phase_ = 0;     // and at its end
  std::uint32_t segment_frame_ = 0;  // 0 .. kSegment
  float left_start_ = 0, left_slope_ = 0, right_start_ = 0, right_slope_ = 0;
};

}  // namespace emu
