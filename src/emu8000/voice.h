#pragma once
// One of the chip's 32 voices: the address that the pitch moves through sound memory, the
// four-point interpolator that reads it, the volume that slews to its target, the envelope
// engine that rewrites the targets, and its gains into the dry mix and the effect sends.
#include <array>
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
  // What the CPU writes reaches the voice.
  void current_pitch_written(WORD cp) { cp_ = cp; }
  void fraction_written(WORD fraction) { address_ = (address_ & ~0xFFFFULL) | fraction; }
  // The current pitch takes a written target at once.
  void pitch_target_written(WORD pt) { pt_ = cp_ = pt; }
  void current_volume_written(WORD cv) {
    cv_base_ = cv;
    age_ = 0;
  }
  void current_filter_written(WORD cf) { cf_ = cf; }
  void volume_target_written(WORD vt);
  void filter_target_written(WORD ft) { ft_ = ft; }
  // A half of CCCA written: the low half sets the address's bits 15-0, the high half its bits
  // 23-16; the other bits (which the voice has moved on since they were written) and the
  // fraction stay.
  void current_address_low_written(WORD low) {
    address_ = (address_ & ~(std::uint64_t{0xFFFF} << 16)) | (std::uint64_t{low} << 16);
  }
  void current_address_high_written(WORD high) {
    address_ = (address_ & ~(std::uint64_t{0xFF} << 32)) | (std::uint64_t{high & 0xFFU} << 32);
  }
  // DCYSUSV written; `was_on` tells whether the engine ran before.
  void dcysusv_written(const RegisterFile& regs, int ch, bool was_on);
  // DCYSUS written: bit 15 ramps the modulation envelope as DCYSUSV's does the volume.
  void dcysus_written(const RegisterFile& regs, int ch) {
    if (regs.engine_on(ch)) modulation_envelope_.dcysusv_written(regs.data1[data1_reg::dcysus][ch]);
  }
  // IP, IFATN or a modulation depth written: while the engine runs, the pitch and the volume
  // and filter targets follow from the next frame on (the current pitch at once, the volume
  // slewing from there); the envelopes and LFOs move on only at the engine's visits.
  void sound_written(const RegisterFile& regs, int ch) {
    if (regs.engine_on(ch)) apply_targets(regs, ch);
  }

  // Renders the frames [first_frame, first_frame + frames) into `row` (the voice after its
  // volume, before pan), with the engine's visits at every 32nd frame, and says whether it
  // sounded; a voice that is silent and stays so only moves on and leaves `row` alone.
  bool render_span(const RegisterFile& regs, int ch, const SoundMemory& memory, std::uint64_t first_frame,
                   std::uint32_t frames, float* row, bool audible);
  // A register of the voice's channel is about to be written: a resting voice catches up with
  // what its rest has left undone.
  void wake(const RegisterFile& regs, int ch) {
    if (resting_) end_rest(regs, ch);
  }
  bool resting() const { return resting_; }
  // A resting voice's span: only counted, its address and LFOs moved on when it wakes.
  void rest(const RegisterFile& regs, int ch, std::uint64_t first_frame, std::uint32_t frames) {
    const std::uint64_t end = first_frame + frames;
    const std::uint32_t visits = engine_visits(first_frame, end);
    age_ = visits ? static_cast<std::uint32_t>((end - 1) % engine_period) + 1 : age_ + frames;
    rested_visits_ += visits;
    rested_frames_ += frames;
    if (rested_frames_ >= 0x40000000U) end_rest(regs, ch);
  }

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
  static constexpr std::uint64_t address_mask = 0xFFFFFFFFFFULL;  // 24.16 fixed point

  // The start of an engine period: the envelope steps and the engine rewrites the targets.
  void engine_visit(const RegisterFile& regs, int ch);
  // Renders frames within one call of render_span into `row`; false when the voice is silent.
  bool render(const RegisterFile& regs, int ch, const SoundMemory& memory, std::uint32_t frames, float* row,
              bool audible);
  bool silent(const RegisterFile& regs, int ch, const SoundMemory& memory, std::uint32_t frames, bool audible) const;
  // The engine visits at the frames [first_frame, end): one at every 32nd frame.
  static std::uint32_t engine_visits(std::uint64_t first_frame, std::uint64_t end) {
    return static_cast<std::uint32_t>((end + engine_period - 1) / engine_period -
                                      (first_frame + engine_period - 1) / engine_period);
  }
  // When `visits` engine visits would find nothing to do (the envelopes only count down, the
  // LFOs run on unheard), passes them at once and says so; else leaves the voice as it is.
  bool pass_idle_visits(const RegisterFile& regs, int ch, std::uint32_t visits);
  void apply_targets(const RegisterFile& regs, int ch);
  bool may_rest(const RegisterFile& regs, int ch) const;
  // The rest ends: the frames and visits it counted move the address and the LFOs on.
  void end_rest(const RegisterFile& regs, int ch);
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
  // A span whose engine visits change the voice: rendered period by period.
  bool render_by_period(const RegisterFile& regs, int ch, const SoundMemory& memory, std::uint64_t first_frame,
                        std::uint32_t frames, float* row, bool audible);
  // Periods held to be played in one go: from frame `from` of the span, at one pitch and filter.
  struct HeldRun {
    std::uint32_t from = 0, frames = 0;
    WORD pitch = 0, filter = 0;
    bool filtered = false;
  };
  bool may_hold(const RegisterFile& regs, int ch, const SoundMemory& memory, bool audible, bool holding,
                std::uint32_t frames_left) const;
  void play_held(const RegisterFile& regs, int ch, const SoundMemory& memory, HeldRun& held, float* row,
                 const float* gains);
  // Plays `frames` frames at `step` with their gains (null: the volume target, reached).
  void play(const RegisterFile& regs, int ch, const SoundMemory& memory, std::uint32_t frames, float* row,
            const float* gain, std::uint64_t step, bool filtered);
  // The loop as the address meets it: its length in words; its end and length as 24.16
  // positions, and the position below which frames run on through plain neighbouring words
  // (the loop's end, or with no loop the top of the address space).
  struct LoopBounds {
    DWORD words = 0;
    std::uint64_t end = 0, length = 0, plain_below = 0;
  };
  static LoopBounds loop_bounds(const RegisterFile& regs, int ch);
  // Each plays frames [i, ...) of `frames` from the address on and says how many (0: not the
  // way for these).
  std::uint32_t play_neighbours(const SoundMemory& memory, const LoopBounds& loop, std::uint32_t i,
                                std::uint32_t frames, float* row, const float* gain, std::uint64_t step, bool filtered);
  std::uint32_t play_one_frame(const SoundMemory& memory, const LoopBounds& loop, std::uint32_t i, float* row,
                               const float* gain, std::uint64_t step, bool filtered);
  void shape_words(const std::int16_t* words, std::uint32_t available, std::uint32_t fraction, std::uint64_t step,
                   std::uint32_t frames, float* out, const float* gain, bool filtered);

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

// The chip's 32 voices, one per channel.
using Voices = std::array<Voice, channels>;

}  // namespace emu
