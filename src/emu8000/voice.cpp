#include "emu8000/voice.h"

#include <array>
#include <cmath>

namespace emu {

namespace {

constexpr float follow_ratio = 63.0F / 64.0F;

// (63/64)^age for every age an engine period can reach.
const std::array<float, engine_period + 1> follow_powers = [] {
  std::array<float, engine_period + 1> powers{};
  float p = 1.0F;
  for (float& entry : powers) {
    entry = p;
    p *= follow_ratio;
  }
  return powers;
}();

// Below this gap (in volume units of 0xFFFF = full) the current volume has reached its target.
constexpr float settled_gap = 0.01F;

float volume_of(float attenuation_db) {
  if (attenuation_db >= silence_db) return 0.0F;
  return 65535.0F * std::pow(10.0F, -attenuation_db / 20.0F);
}

// Four-point Catmull-Rom between p1 (t = 0) and p2 (t = 1).
inline float catmull_rom(float p0, float p1, float p2, float p3, float t) {
  const float a = 3.0F * (p1 - p2) + p3 - p0;
  const float b = 2.0F * p0 - 5.0F * p1 + 4.0F * p2 - p3;
  const float c = p2 - p0;
  return p1 + 0.5F * t * (c + t * (b + t * a));
}

}  // namespace

WORD linear_pitch(WORD ip) {
  const double octaves = (static_cast<double>(ip) - 0xE000) / 4096.0;
  const double cp = std::floor(16384.0 * std::exp2(octaves) + 0.5);
  return cp >= 65535.0 ? WORD{0xFFFF} : static_cast<WORD>(cp);
}

WORD Voice::current_volume() const {
  const float cv = vt_ + (cv_base_ - vt_) * follow_powers[age_ < engine_period ? age_ : engine_period];
  return static_cast<WORD>(cv + 0.5F);
}

void Voice::volume_target_written(WORD vt) {
  rebase_volume();
  vt_ = vt;
}

void Voice::rebase_volume() {
  cv_base_ = vt_ + (cv_base_ - vt_) * follow_powers[age_ < engine_period ? age_ : engine_period];
  if (std::fabs(cv_base_ - vt_) < settled_gap) cv_base_ = vt_;
  age_ = 0;
}

void Voice::apply_targets(const RegisterFile& regs, int ch) {
  const WORD ip = regs.data3[data3_reg::ip][ch];
  const WORD ifatn = regs.data3[data3_reg::ifatn][ch];
  pt_ = linear_pitch(ip);
  cp_ = pt_;
  const float attenuation = 0.375F * static_cast<float>(ifatn & 0xFF) + envelope_.attenuation_db();
  rebase_volume();
  vt_ = volume_of(attenuation);
  ft_ = static_cast<WORD>(ifatn & 0xFF00);
  cf_ = ft_;
}

void Voice::dcysusv_written(const RegisterFile& regs, int ch, bool was_on) {
  const WORD dcysusv = regs.dcysusv(ch);
  if (!regs.engine_on(ch)) return;
  if (!was_on) {
    envelope_.note_on(regs.data1[data1_reg::envvol][ch], regs.data2[data1_reg::envvol][ch], dcysusv);
    apply_targets(regs, ch);
  } else {
    envelope_.dcysusv_written(dcysusv);
  }
}

void Voice::engine_visit(const RegisterFile& regs, int ch) {
  if (regs.engine_on(ch)) {
    envelope_.step(regs.data2[data1_reg::envvol][ch], regs.dcysusv(ch));
    apply_targets(regs, ch);
  } else {
    cp_ = pt_;
    rebase_volume();
  }
}

void Voice::advance(const RegisterFile& regs, int ch, std::uint32_t frames) {
  const std::uint64_t step = static_cast<std::uint64_t>(cp_) << 2;
  const DWORD csl = regs.loop_end(ch);
  const DWORD loop_length = (csl - regs.loop_start(ch)) & 0xFFFFFF;
  const std::uint64_t end = static_cast<std::uint64_t>(csl) << 16;
  const std::uint64_t length = static_cast<std::uint64_t>(loop_length) << 16;
  if (loop_length == 0) {
    address_ = (address_ + step * frames) & address_mask;
    return;
  }
  if (address_ < end && step <= length) {
    // Every jump lands inside the loop again, so the frames need not be walked one by one.
    const std::uint64_t reached = address_ + step * frames;
    if (reached >= end) address_ = reached - length * ((reached - end) / length + 1);
    else address_ = reached;
    return;
  }
  for (std::uint32_t i = 0; i < frames; ++i) {
    address_ = (address_ + step) & address_mask;
    if (address_ >= end) address_ = (address_ - length) & address_mask;
  }
}

bool Voice::reads_only_zeros(const RegisterFile& regs, int ch, std::uint32_t frames) const {
  // The reserved top words and the ROM below the DRAM read zeros: from 0xFFFFE0 on, 0x200020
  // words (wrapping at the top of the space).
  constexpr DWORD zero_words = 0x200020;
  const DWORD ca = current_address();
  const DWORD psst = regs.loop_start(ch);
  const DWORD csl = regs.loop_end(ch);
  const std::uint64_t reach = ((static_cast<std::uint64_t>(cp_) << 2) * frames >> 16) + 4;
  DWORD first = ca;
  DWORD last = ca + static_cast<DWORD>(reach < 0x1000000 ? reach : 0x1000000);
  if (csl != psst) {
    if (psst < first) first = psst;
    if (csl + 4 > last) last = csl + 4;
  }
  const DWORD offset = (first - SoundMemory::reserved_start) & 0xFFFFFF;
  return offset + (last - first) <= zero_words;
}

void Voice::render(const RegisterFile& regs, int ch, const SoundMemory& memory, std::uint32_t frames,
                   const MixBuses& buses, bool audible) {
  const bool silent = !audible || (regs.control(ch) & stream_mode) != 0 ||
                      (vt_ == 0.0F && cv_base_ == 0.0F) || memory.fitted_words() == 0 ||
                      reads_only_zeros(regs, ch, frames);
  if (silent) {
    advance(regs, ch, frames);
    age_ += frames;
    return;
  }

  float p0[engine_period], p1[engine_period], p2[engine_period], p3[engine_period], t[engine_period];
  const std::uint64_t step = static_cast<std::uint64_t>(cp_) << 2;
  const DWORD csl = regs.loop_end(ch);
  const DWORD loop_length = (csl - regs.loop_start(ch)) & 0xFFFFFF;
  const std::uint64_t end = static_cast<std::uint64_t>(csl) << 16;
  const std::uint64_t length = static_cast<std::uint64_t>(loop_length) << 16;
  for (std::uint32_t i = 0; i < frames; ++i) {
    const DWORD ca = static_cast<DWORD>(address_ >> 16);
    // The words after the loop's end are read from its start again.
    const bool follows = loop_length != 0 && ca < csl;
    auto next = [&](DWORD k) {
      const DWORD a = ca + k;
      return (follows && a > csl ? a - loop_length : a) & 0xFFFFFF;
    };
    p0[i] = memory.read(ca);
    p1[i] = memory.read(next(1));
    p2[i] = memory.read(next(2));
    p3[i] = memory.read(next(3));
    t[i] = static_cast<float>(address_ & 0xFFFF) * (1.0F / 65536.0F);
    address_ = (address_ + step) & address_mask;
    if (loop_length != 0 && address_ >= end) address_ = (address_ - length) & address_mask;
  }

  const float pan = regs.pan(ch);
  const float scale = 1.0F / (65535.0F * 255.0F);
  const float left = pan * scale, right = (255.0F - pan) * scale;
  const float chorus = static_cast<float>(regs.chorus_send(ch)) / 255.0F;
  const float reverb = static_cast<float>(regs.reverb_send(ch)) / 255.0F;
  const float gap = cv_base_ - vt_;
  const float* powers = follow_powers.data() + age_;
  float y[engine_period];
  for (std::uint32_t i = 0; i < frames; ++i)
    y[i] = catmull_rom(p0[i], p1[i], p2[i], p3[i], t[i]) * (vt_ + gap * powers[i]);
  auto mix = [&](float* bus, float l, float r) {
    for (std::uint32_t i = 0; i < frames; ++i) {
      bus[2 * i] += y[i] * l;
      bus[2 * i + 1] += y[i] * r;
    }
  };
  mix(buses.dry, left, right);
  // The sends take the voice after its volume and pan.
  if (chorus != 0.0F) mix(buses.chorus, left * chorus, right * chorus);
  if (reverb != 0.0F) mix(buses.reverb, left * reverb, right * reverb);
  age_ += frames;
}

}  // namespace emu
