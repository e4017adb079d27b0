#include "emu8000/effects_engine.h"

#include <algorithm>
#include <bit>

namespace emu {
namespace {

// Below this (in sample-word units, a small fraction of the output's last bit) what is left in
// a processor's lines is dropped.
constexpr float kAudible = 1.0f / 256.0f;

bool silent(const float* samples, std::uint32_t count) {
  if (count == 0 || samples[0] != 0.0f) return count == 0;
  std::uint32_t bits = 0;
  for (std::uint32_t i = 0; i < count; ++i) bits |= std::bit_cast<std::uint32_t>(samples[i]);
  return (bits & 0x7FFFFFFFu) == 0;
}

}  // namespace

EffectsEngine::EffectsEngine() = default;

void EffectsEngine::write_init(int bank, int channel, WORD value) {
  if (bank < 1 || bank > 4 || channel < 0 || channel > 31) return;
  registers_.init[bank - 1][channel] = value;
  changed_ = true;
}

void EffectsEngine::write_hwcf(int number, int half, WORD value) {
  if (number < 4 || number > 7 || half < 0 || half > 1) return;
  DWORD& reg = registers_.hwcf[number - 4];
  reg = half == 0 ? (reg & 0xFFFF0000u) | value : (reg & 0x0000FFFFu) | (DWORD{value} << 16);
  changed_ = true;
}

void EffectsEngine::end_window(Rest& rest, std::uint32_t reach) {
  if (rest.running) {
    rest.quiet_windows = rest.heard ? 0 : rest.quiet_windows + 1;
    rest.running = rest.quiet_windows * kWindow <= reach;
  }
  rest.heard = false;
}

void EffectsEngine::process(const float* chorus_in, const float* reverb_in, float* out,
                            std::uint32_t frames) {
  if (changed_) {
    chorus_.configure(decode_chorus(registers_));
    reverb_.configure(decode_reverb(registers_));
    changed_ = false;
  }
  while (frames > 0) {
    const std::uint32_t n = std::min(frames, kWindow - window_frame_);

    if (!silent(chorus_in, 2 * n)) chorus_rest_.running = chorus_rest_.heard = true;
    if (chorus_rest_.running) {
      if (chorus_.run(chorus_in, out, n, !chorus_rest_.heard) >= kAudible)
        chorus_rest_.heard = true;
    } else {
      chorus_.skip(n);
    }

    if (!silent(reverb_in, 2 * n)) reverb_rest_.running = reverb_rest_.heard = true;
    if (reverb_rest_.running &&
        reverb_.run(reverb_in, out, n, !reverb_rest_.heard) >= kAudible)
      reverb_rest_.heard = true;

    chorus_in += 2 * n;
    reverb_in += 2 * n;
    out += 2 * n;
    frames -= n;
    window_frame_ += n;
    if (window_frame_ == kWindow) {
      const bool chorus_was_running = chorus_rest_.running;
      const bool reverb_was_running = reverb_rest_.running;
      end_window(chorus_rest_, ChorusProcessor::reach());
      end_window(reverb_rest_, ReverbProcessor::reach());
      if (chorus_was_running && !chorus_rest_.running) chorus_.clear();
      if (reverb_was_running && !reverb_rest_.running) reverb_.clear();
      window_frame_ = 0;
    }
  }
}

void EffectsEngine::reset() {
  registers_ = EffectRegisters{};
  changed_ = true;
  chorus_.restart();
  reverb_.clear();
  chorus_rest_ = Rest{};
  reverb_rest_ = Rest{};
  window_frame_ = 0;
}

}  // namespace emu
