#pragma once
// A voice's resonant low-pass: a two-pole state-variable filter. Cutoff byte 0 is about 102 Hz,
// each step 29.4 cents up (7.7 kHz at 0xFF); Q 0 is flat at the cutoff and each Q step adds
// about 1.2 dB of peak. With Q 0 and the cutoff at 0xFF the voice bypasses it altogether.
#include <cmath>
#include <cstdint>

namespace emu {

class ResonantFilter {
 public:
  static bool bypassed(std::uint8_t cutoff, int q) { return q == 0 && cutoff == 0xFF; }

  void set(std::uint8_t cutoff, int q) {
    float hz = 101.8F * std::exp2(static_cast<float>(cutoff) * 29.38F / 1200.0F);
    hz = hz < 7000.0F ? hz : 7000.0F;  // where the two-pole form stays stable at 44.1 kHz
    frequency_ = 2.0F * std::sin(3.14159265F * hz / 44100.0F);
    damping_ = 1.41421356F / std::pow(10.0F, static_cast<float>(q) * 1.175F / 20.0F);
  }
  float step(float x) {
    low_ += frequency_ * band_;
    const float high = x - low_ - damping_ * band_;
    band_ += frequency_ * high;
    return low_;
  }
  void reset() { low_ = band_ = 0.0F; }
  // Nothing left ringing: zeros in give zeros out.
  bool at_rest() const { return low_ == 0.0F && band_ == 0.0F; }

 private:
  float frequency_ = 0.0F, damping_ = 1.41421356F;
  float low_ = 0.0F, band_ = 0.0F;
};

}  // namespace emu
