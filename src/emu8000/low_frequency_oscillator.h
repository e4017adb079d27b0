#pragma once
// A voice's low-frequency oscillator: a triangle from zero, up first, that starts after its
// delay and advances once per engine period by its frequency byte in a cycle of 32768 (so
// 0.042 Hz per step, 10.72 Hz at 0xFF).
#include <cstdint>

#include "platform/types.h"

namespace emu {

class LowFrequencyOscillator {
 public:
  // The note starts: the delay (0x8000 = none, else (0x8000 - v) periods) and the phase restart.
  void start(WORD delay) {
    phase_ = 0;
    delay_left_ = delay >= 0x8000 ? 0 : 0x8000U - delay;
  }
  void step(BYTE frequency) { pass(1, frequency); }
  void pass(std::uint32_t periods, BYTE frequency) {
    const std::uint32_t waiting = periods < delay_left_ ? periods : delay_left_;
    delay_left_ -= waiting;
    phase_ = (phase_ + (periods - waiting) * frequency) & 0x7FFF;
  }
  // -1 to 1.
  float value() const {
    const float p = static_cast<float>(phase_) / 8192.0F;
    if (phase_ < 8192) return p;
    if (phase_ < 24576) return 2.0F - p;
    return p - 4.0F;
  }

 private:
  std::uint32_t phase_ = 0;
  std::uint32_t delay_left_ = 0x8000;
};

}  // namespace emu
