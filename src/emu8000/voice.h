#pragma once
// One of the chip's 32 voices: the address that the pitch moves through sound memory, the
// four-point interpolator that reads it, the volume that slews to its target, the envelope
// engine that rewrites the targets, and its gains into the dry mix and the effect sends.
#include <cstdint>

#include "emu8000/low_frequency_oscillator.h"
#include "emu8000/register_file.h"
#include "emu8000/resonant_filter.h"
#include "emu8000/sound_memory.h"
#include "emu8000/volume_envelope.h"

namespace emu {

// The most frames rendered at one go.
inline constexpr std::uint32_t max_span = 512;

// The linear pitch (0x4000 = one word per frame) of an initial pitch (0xE000 = one word per
// frame, 0x1000 per octave).
WORD linear_pitch(WORD ip);

class Voice {
 public:
  static constexpr std::uint64_t address_mask = 0xFFFFFFFFFFULL;  // 24.16 fixed point

  // What the CPU writes reaches the voice.
  void current_pitch_written(WORD cp) { cp_ = cp; }
  void fraction_written(WORD fraction) { address_ = (address_ & ~0xFFFFULL) | fraction; }
  void pitch_target_written(WORD pt) { pt_ = pt; }
  void current_volume_written(WORD cv) { cv_base_ = cv; age_ = 0; }
  void current_filter_written(WORD cf) { cf_ = cf; }
  void volume_target_written(WORD vt);
  void filter_target_written(WORD ft) { ft_ = ft; }
  void current_address_written(DWORD ca) {
    address_ = (static_cast<std::uint64_t>(ca & 0xFFFFFF) << 16) | (address_ & 0xFFFF);
  }
  // DCYSUSV written; `was_on` tells whether the engine ran before.
  void dcysusv_written(const RegisterFile& regs, int ch, bool was_on);
  // DCYSUS written: bit 15 ramps the modulation envelope as DCYSUSV's does the volume.
  void dcysus_written(const RegisterFile& regs, int ch) {
    if (regs.engine_on(ch)) modulation_envelope_.dcysusv_written(regs.data1[data1_reg::dcysus][ch]);
  }

  // The start of an engine period: the envelope steps and the engine rewrites the targets.
  void engine_visit(const RegisterFile& regs, int ch);

  // Renders the frames [first_frame, first_frame + frames) into `row` (the voice after its
  // volume, before pan), with the engine's visits at every 32nd frame, and says whether it
  // sounded; a voice that is silent and stays so only moves on and leaves `row` alone.
  bool render_span(const RegisterFile& regs, int ch, const SoundMemory& memory, std::uint64_t first_frame,
                   std::uint32_t frames, float* row, bool audible);
  // A register of the voice's channel is about to be written: a resting voice catches up with
  // what its rest has left undone.
  void wake(const RegisterFile& regs, int ch) {
    if (resting_) catch_up(regs, ch);
  }
  bool resting() const { return resting_; }
  // A resting voice's span: only counted, its address and LFOs moved on when it wakes.
  void rest(const RegisterFile& regs, int ch, std::uint64_t first_frame, std::uint32_t frames) {
    const std::uint64_t end = first_frame + frames;
    const auto visits = static_cast<std::uint32_t>((end + engine_period - 1) / engine_period -
                                                   (first_frame + engine_period - 1) / engine_period);
    age_ = visits ? static_cast<std::uint32_t>((end - 1) % engine_period) + 1 : age_ + frames;
    rested_visits_ += visits;
    rested_frames_ += frames;
    if (rested_frames_ >= 0x40000000U) catch_up(regs, ch);
  }
  // The gains of the voice's row into the dry left and right, and, after pan, into the chorus
  // and reverb sends.
  static void mix_gains(const RegisterFile& regs, int ch, float gains[6]);

  // What the engine has put into its registers.
  WORD current_pitch() const { return cp_; }
  WORD pitch_target() const { return pt_; }
  WORD fraction() const { return static_cast<WORD>(address_ & 0xFFFF); }
  DWORD current_address() const { return static_cast<DWORD>(address_ >> 16) & 0xFFFFFF; }
  WORD current_volume() const;
  WORD volume_target() const { return static_cast<WORD>(vt_); }
  WORD current_filter() const { return cf_; }
  WORD filter_target() const { return ft_; }

 private:
  // Renders frames within one call of render_span into `row`; false when the voice is silent.
  bool render(const RegisterFile& regs, int ch, const SoundMemory& memory, std::uint32_t frames, float* row,
              bool audible);
  bool silent(const RegisterFile& regs, int ch, const SoundMemory& memory, std::uint32_t frames,
              bool audible) const;
  bool visits_change_nothing(const RegisterFile& regs, int ch, std::uint32_t visits);
  void apply_targets(const RegisterFile& regs, int ch);
  bool may_rest(const RegisterFile& regs, int ch) const;
  void catch_up(const RegisterFile& regs, int ch);
  static bool modulated(const RegisterFile& regs, int ch);
  void rebase_volume();
  void advance(const RegisterFile& regs, int ch, std::uint64_t frames);
  // The words the next `frames` frames may read lie in [first, last] (last may pass the top,
  // where the addresses wrap); false when the loop's jumps leave them unbounded.
  bool reach_of(const RegisterFile& regs, int ch, std::uint32_t frames, std::uint64_t& first,
                std::uint64_t& last) const;
  bool reads_only_zeros(const RegisterFile& regs, int ch, std::uint32_t frames) const;
  bool reads_stored_zeros(const RegisterFile& regs, int ch, const SoundMemory& memory, std::uint32_t frames) const;
  // Every word the next `frames` frames may read lies outside the zeros, whatever their split.
  bool misses_zeros(const RegisterFile& regs, int ch, std::uint32_t frames) const;
  bool set_up_filter(const RegisterFile& regs, int ch);
  // The volume of the frames of an engine period (or its rest) from the current one on.
  void period_gains(std::uint32_t frames, float* gain) const;
  // Plays `frames` frames at `step` with their gains (null: the volume target, reached).
  void play(const RegisterFile& regs, int ch, const SoundMemory& memory, std::uint32_t frames, float* row,
            const float* gain, std::uint64_t step, bool filtered);

  std::uint64_t address_ = 0;  // CA.F
  WORD cp_ = 0, pt_ = 0;
  WORD cf_ = 0, ft_ = 0;
  // The current volume follows the target exponentially (1/64 of the gap each frame):
  // cv = vt + (cv_base - vt) * (63/64)^age, `age` frames after the last rebase.
  float vt_ = 0.0F;
  float cv_base_ = 0.0F;
  std::uint32_t age_ = 0;
  VolumeEnvelope envelope_;
  // The modulation envelope (its level read as 1 at 0 dB down to 0 at silence) and the two LFOs.
  VolumeEnvelope modulation_envelope_;
  LowFrequencyOscillator lfo1_, lfo2_;
  ResonantFilter filter_;
  bool filtering_ = false;  // the filter was in use in the last frames rendered
  // A silent voice whose engine visits find nothing to do until its channel's registers are
  // written rests: its spans are only counted, and the frames that would have moved its address
  // and the visits that would have moved its LFOs are passed at once when it wakes (or its
  // address is read).
  bool resting_ = false;
  std::uint32_t rested_visits_ = 0, rested_frames_ = 0;
  // The last conversions made, kept since the engine mostly sees the same values again.
  WORD cached_ip_ = 0, cached_pitch_ = linear_pitch(0), applied_ifatn_ = 0;  // cached_ip_: IP with modulation
  float cached_attenuation_ = silence_db, cached_volume_ = 0.0F;
};


}  // namespace emu
