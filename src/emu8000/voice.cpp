#include "emu8000/voice.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "emu8000/interpolation_kernel.h"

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

namespace {
// A signed depth byte as a fraction of its full swing (0x7F and 0x80 the extremes).
float depth(WORD reg) { return static_cast<float>(static_cast<std::int8_t>(reg >> 8)) / 128.0F; }
}  // namespace

bool Voice::modulated(const RegisterFile& regs, int ch) {
  return ((regs.data3[data3_reg::pefe][ch] | regs.data3[data3_reg::fmmod][ch] | regs.data3[data3_reg::tremfrq][ch] |
           regs.data3[data3_reg::fm2frq2][ch]) &
          0xFF00) != 0;
}

void Voice::apply_targets(const RegisterFile& regs, int ch) {
  WORD ip = regs.data3[data3_reg::ip][ch];
  const WORD ifatn = regs.data3[data3_reg::ifatn][ch];
  float tremolo_db = 0.0F;
  if (modulated(regs, ch)) {
    // Vibrato from both LFOs and the modulation envelope, a full swing each one octave.
    const float modulation = 1.0F - modulation_envelope_.attenuation_db() / silence_db;
    const float octaves = depth(regs.data3[data3_reg::fmmod][ch]) * lfo1_.value() +
                          depth(regs.data3[data3_reg::fm2frq2][ch]) * lfo2_.value() +
                          depth(regs.data3[data3_reg::pefe][ch]) * modulation;
    const float pitch = static_cast<float>(ip) + std::floor(octaves * 4096.0F + 0.5F);
    ip = static_cast<WORD>(pitch < 0.0F ? 0.0F : pitch > 65535.0F ? 65535.0F : pitch);
    // Tremolo: 12 dB at a full swing.
    tremolo_db = depth(regs.data3[data3_reg::tremfrq][ch]) * lfo1_.value() * 12.0F;
  }
  if (ip != cached_ip_) {
    cached_ip_ = ip;
    cached_pitch_ = linear_pitch(ip);
  }
  pt_ = cached_pitch_;
  cp_ = pt_;
  float attenuation = 0.375F * static_cast<float>(ifatn & 0xFF) + envelope_.attenuation_db() + tremolo_db;
  if (attenuation < 0.0F) attenuation = 0.0F;
  rebase_volume();
  if (attenuation != cached_attenuation_) {
    cached_attenuation_ = attenuation;
    cached_volume_ = volume_of(attenuation);
  }
  vt_ = cached_volume_;
  ft_ = static_cast<WORD>(ifatn & 0xFF00);
  cf_ = ft_;
  applied_ifatn_ = ifatn;
}

void Voice::dcysusv_written(const RegisterFile& regs, int ch, bool was_on) {
  const WORD dcysusv = regs.dcysusv(ch);
  if (!regs.engine_on(ch)) return;
  if (!was_on) {
    envelope_.note_on(regs.data1[data1_reg::envvol][ch], dcysusv);
    modulation_envelope_.note_on(regs.data1[data1_reg::envval][ch], regs.data1[data1_reg::dcysus][ch]);
    filter_.reset();
    lfo1_.start(regs.data2[data1_reg::dcysusv][ch]);
    lfo2_.start(regs.data2[data1_reg::dcysus][ch]);
    apply_targets(regs, ch);
  } else {
    envelope_.dcysusv_written(dcysusv);
  }
}

void Voice::engine_visit(const RegisterFile& regs, int ch) {
  if (regs.engine_on(ch)) {
    envelope_.step(regs.data2[data1_reg::envvol][ch], regs.dcysusv(ch));
    modulation_envelope_.step(regs.data2[data1_reg::envval][ch], regs.data1[data1_reg::dcysus][ch]);
    lfo1_.step(static_cast<BYTE>(regs.data3[data3_reg::tremfrq][ch]));
    lfo2_.step(static_cast<BYTE>(regs.data3[data3_reg::fm2frq2][ch]));
    apply_targets(regs, ch);
  } else {
    cp_ = pt_;
    rebase_volume();
  }
}

void Voice::advance(const RegisterFile& regs, int ch, std::uint64_t frames) {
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
    if (reached >= end)
      address_ = reached - length * ((reached - end) / length + 1);
    else
      address_ = reached;
    return;
  }
  for (std::uint64_t i = 0; i < frames; ++i) {
    address_ = (address_ + step) & address_mask;
    if (address_ >= end) address_ = (address_ - length) & address_mask;
  }
}

bool Voice::reach_of(const RegisterFile& regs, int ch, std::uint32_t frames, std::uint64_t& first,
                     std::uint64_t& last) const {
  const DWORD ca = current_address();
  const DWORD psst = regs.loop_start(ch);
  const DWORD csl = regs.loop_end(ch);
  const std::uint64_t step = static_cast<std::uint64_t>(cp_) << 2;
  const std::uint64_t reach = (step * frames >> 16) + 4;
  const DWORD loop_length = (csl - psst) & 0xFFFFFF;
  first = ca;
  last = ca + (reach < 0x1000000 ? reach : 0x1000000);
  if (loop_length != 0 && ca + reach >= csl) {
    // The loop's end comes within the span: bounded only while every jump back lands inside an
    // ordinary loop (start below end, the address before its end, a step no longer than it).
    if (psst > csl || ca >= csl || step > static_cast<std::uint64_t>(loop_length) << 16) return false;
    first = psst < ca ? psst : ca;
    last = std::uint64_t{csl} + 4;
  }
  return true;
}

// The reserved top words and the ROM below the DRAM read zeros: from 0xFFFFE0 on, 0x200020
// words (wrapping at the top of the space).
constexpr std::uint64_t zero_words = 0x200020;

bool Voice::reads_only_zeros(const RegisterFile& regs, int ch, std::uint32_t frames) const {
  std::uint64_t first = 0, last = 0;
  if (!reach_of(regs, ch, frames, first, last)) return false;
  const std::uint64_t offset = (first - SoundMemory::reserved_start) & 0xFFFFFF;
  return offset + (last - first) <= zero_words;
}

bool Voice::misses_zeros(const RegisterFile& regs, int ch, std::uint32_t frames) const {
  std::uint64_t first = 0, last = 0;
  if (!reach_of(regs, ch, frames, first, last)) return false;
  // Clear of the reserved words at the top and of the ROM below the DRAM.
  return first >= SoundMemory::dram_start && last < SoundMemory::reserved_start;
}

bool Voice::silent(const RegisterFile& regs, int ch, const SoundMemory& memory, std::uint32_t frames,
                   bool audible) const {
  // A filter that still rings sounds on after its input has gone to zeros.
  const bool ringing = !ResonantFilter::bypassed(static_cast<std::uint8_t>(cf_ >> 8), regs.control(ch) >> 4) &&
                       filtering_ && !filter_.at_rest();
  return !audible || (regs.control(ch) & stream_mode) != 0 || (vt_ == 0.0F && cv_base_ == 0.0F) ||
         memory.fitted_words() == 0 ||
         (!ringing && (reads_only_zeros(regs, ch, frames) || reads_stored_zeros(regs, ch, memory, frames)));
}

// A voice that goes round a short loop of zero words, as one does in the silence after a
// one-shot sample, is silent too. Only such loops are looked at, word by word.
bool Voice::reads_stored_zeros(const RegisterFile& regs, int ch, const SoundMemory& memory,
                               std::uint32_t frames) const {
  const DWORD ca = current_address();
  const DWORD psst = regs.loop_start(ch);
  const DWORD csl = regs.loop_end(ch);
  if (psst >= csl || csl - psst > 16 || ca < psst || ca >= csl) return false;
  std::uint64_t first = 0, last = 0;
  if (!reach_of(regs, ch, frames, first, last) || last - first > 32) return false;
  for (std::uint64_t a = first; a <= last; ++a)
    if (memory.read(static_cast<DWORD>(a)) != 0) return false;
  return true;
}

bool Voice::pass_idle_visits(const RegisterFile& regs, int ch, std::uint32_t visits) {
  if (cv_base_ != vt_ || cp_ != pt_) return false;
  if (!regs.engine_on(ch)) return true;
  if (modulated(regs, ch) || regs.data3[data3_reg::ip][ch] != cached_ip_ ||
      regs.data3[data3_reg::ifatn][ch] != applied_ifatn_)
    return false;
  // The envelopes may only count down; the LFOs run on unheard.
  VolumeEnvelope volume = envelope_, modulation = modulation_envelope_;
  if (!volume.pass_if_level_holds(visits, regs.data2[data1_reg::envvol][ch], regs.dcysusv(ch)) ||
      !modulation.pass_if_level_holds(visits, regs.data2[data1_reg::envval][ch], regs.data1[data1_reg::dcysus][ch]))
    return false;
  envelope_ = volume;
  modulation_envelope_ = modulation;
  lfo1_.pass(visits, static_cast<BYTE>(regs.data3[data3_reg::tremfrq][ch]));
  lfo2_.pass(visits, static_cast<BYTE>(regs.data3[data3_reg::fm2frq2][ch]));
  return true;
}

// Silent whatever it reads, with every visit a pass that counts nothing down: the voice stays
// as it is, but for its address and LFOs, until its channel is written.
bool Voice::may_rest(const RegisterFile& regs, int ch) const {
  if (vt_ != 0.0F || cv_base_ != 0.0F) return false;
  return !regs.engine_on(ch) || (envelope_.counts_nothing() && modulation_envelope_.counts_nothing());
}

void Voice::end_rest(const RegisterFile& regs, int ch) {
  advance(regs, ch, rested_frames_);
  rested_frames_ = 0;
  if (regs.engine_on(ch)) {
    lfo1_.pass(rested_visits_, static_cast<BYTE>(regs.data3[data3_reg::tremfrq][ch]));
    lfo2_.pass(rested_visits_, static_cast<BYTE>(regs.data3[data3_reg::fm2frq2][ch]));
  }
  rested_visits_ = 0;
  resting_ = false;
}

bool Voice::render_span(const RegisterFile& regs, int ch, const SoundMemory& memory, std::uint64_t first_frame,
                        std::uint32_t frames, float* row, bool audible) {
  if (resting_) {
    rest(regs, ch, first_frame, frames);
    return false;
  }
  const std::uint64_t end = first_frame + frames;
  const std::uint32_t visits = engine_visits(first_frame, end);
  const std::uint32_t age_after = visits ? static_cast<std::uint32_t>((end - 1) % engine_period) + 1 : age_ + frames;
  if (silent(regs, ch, memory, frames, audible) && pass_idle_visits(regs, ch, visits)) {
    advance(regs, ch, frames);
    age_ = age_after;
    resting_ = may_rest(regs, ch);
    return false;
  }
  if (pass_idle_visits(regs, ch, visits)) {
    // A steady voice: the engine's visits would find nothing to do.
    const bool sounded = render(regs, ch, memory, frames, row, audible);
    age_ = age_after;
    return sounded;
  }
  return render_by_period(regs, ch, memory, first_frame, frames, row, audible);
}

// Period by period; the row gets zeros where the voice is silent once it has sounded. Periods
// that sound at one pitch through one filter setting, far from the zeros, are held and played
// in one go (the visits between them touch neither the address nor the filter).
bool Voice::render_by_period(const RegisterFile& regs, int ch, const SoundMemory& memory, std::uint64_t first_frame,
                             std::uint32_t frames, float* row, bool audible) {
  std::uint32_t done = 0, filled = 0;
  float gains[max_span];
  HeldRun held;
  while (done < frames) {
    const auto phase = static_cast<std::uint32_t>((first_frame + done) % engine_period);
    if (phase == 0) engine_visit(regs, ch);
    const std::uint32_t n = std::min(frames - done, engine_period - phase);
    if (held.frames != 0 && (cp_ != held.pitch || cf_ != held.filter)) play_held(regs, ch, memory, held, row, gains);
    if (!may_hold(regs, ch, memory, audible, held.frames != 0, frames - done)) {
      play_held(regs, ch, memory, held, row, gains);
      if (render(regs, ch, memory, n, row + done, audible)) {
        std::fill(row + filled, row + done, 0.0F);
        filled = done + n;
      }
    } else {
      if (held.frames == 0) held = {done, 0, cp_, cf_, set_up_filter(regs, ch)};
      period_gains(n, gains + done);
      held.frames += n;
      std::fill(row + filled, row + done, 0.0F);
      filled = done + n;
    }
    age_ += n;
    done += n;
  }
  play_held(regs, ch, memory, held, row, gains);
  if (filled == 0) return false;
  std::fill(row + filled, row + frames, 0.0F);
  return true;
}

// A period may join the held run when the voice sounds and, unless a run is already held,
// every word the rest of the span may read lies clear of the zeros.
bool Voice::may_hold(const RegisterFile& regs, int ch, const SoundMemory& memory, bool audible, bool holding,
                     std::uint32_t frames_left) const {
  return audible && (regs.control(ch) & stream_mode) == 0 && !(vt_ == 0.0F && cv_base_ == 0.0F) &&
         memory.fitted_words() != 0 && (holding || misses_zeros(regs, ch, frames_left));
}

void Voice::play_held(const RegisterFile& regs, int ch, const SoundMemory& memory, HeldRun& held, float* row,
                      const float* gains) {
  if (held.frames != 0)
    play(regs, ch, memory, held.frames, row + held.from, gains + held.from, std::uint64_t{held.pitch} << 2,
         held.filtered);
  held.frames = 0;
}

bool Voice::render(const RegisterFile& regs, int ch, const SoundMemory& memory, std::uint32_t frames, float* row,
                   bool audible) {
  if (silent(regs, ch, memory, frames, audible)) {
    advance(regs, ch, frames);
    return false;
  }
  const bool filtered = set_up_filter(regs, ch);
  float following[max_span];
  const float* gain = nullptr;
  if (cv_base_ - vt_ != 0.0F) {
    period_gains(frames, following);
    gain = following;
  }
  play(regs, ch, memory, frames, row, gain, static_cast<std::uint64_t>(cp_) << 2, filtered);
  return true;
}

// The filter (when it is not bypassed) takes the words before the volume, frame by frame.
bool Voice::set_up_filter(const RegisterFile& regs, int ch) {
  const auto cutoff = static_cast<std::uint8_t>(cf_ >> 8);
  const int q = regs.control(ch) >> 4;
  const bool filtered = !ResonantFilter::bypassed(cutoff, q);
  if (filtered) {
    if (!filtering_) filter_.reset();
    filter_.set(cutoff, q);
  }
  filtering_ = filtered;
  return filtered;
}

// Within an engine period the volume follows its target; a steady voice has reached it.
void Voice::period_gains(std::uint32_t frames, float* gain) const {
  const float gap = cv_base_ - vt_;
  if (gap == 0.0F) {
    std::fill(gain, gain + frames, vt_);
    return;
  }
  // Along the table while the age is below a period, then at its last entry.
  const std::uint32_t along = age_ < engine_period ? std::min(frames, engine_period - age_) : 0;
  const float* const powers = follow_powers.data() + (along ? age_ : 0);
  for (std::uint32_t k = 0; k < along; ++k) gain[k] = vt_ + gap * powers[k];
  const float settled = vt_ + gap * follow_powers[engine_period];
  for (std::uint32_t k = along; k < frames; ++k) gain[k] = settled;
}

Voice::LoopBounds Voice::loop_bounds(const RegisterFile& regs, int ch) {
  LoopBounds loop;
  const DWORD end_word = regs.loop_end(ch);
  loop.words = (end_word - regs.loop_start(ch)) & 0xFFFFFF;
  loop.end = static_cast<std::uint64_t>(end_word) << 16;
  loop.length = static_cast<std::uint64_t>(loop.words) << 16;
  // The interpolator reads the words stored at CA ... CA + 3, also past the loop's end: every
  // frame up to the jump back reads plain neighbours.
  loop.plain_below = loop.words != 0 ? loop.end : ~std::uint64_t{0};
  return loop;
}

void Voice::play(const RegisterFile& regs, int ch, const SoundMemory& memory, std::uint32_t frames, float* row,
                 const float* gain, std::uint64_t step, bool filtered) {
  const LoopBounds loop = loop_bounds(regs, ch);
  std::uint32_t i = 0;
  while (i < frames) {
    std::uint32_t n = play_neighbours(memory, loop, i, frames, row, gain, step, filtered);
    if (n == 0) n = play_one_frame(memory, loop, i, row, gain, step, filtered);
    i += n;
  }
}

// `frames` frames interpolated from `words` (the first at `fraction`) into `out`, through the
// filter when `filtered`, and given their gains (null: the volume target, reached).
void Voice::shape_words(const std::int16_t* words, std::uint32_t available, std::uint32_t fraction, std::uint64_t step,
                        std::uint32_t frames, float* out, const float* gain, bool filtered) {
  if (!filtered) {
    interpolate_row(words, available, fraction, static_cast<std::uint32_t>(step), frames, gain, vt_, out);
    return;
  }
  // The words interpolated at a gain of 1 (which leaves them as they are), then filtered and
  // given their volume.
  interpolate_row(words, available, fraction, static_cast<std::uint32_t>(step), frames, nullptr, 1.0F, out);
  ResonantFilter filter = filter_;
  for (std::uint32_t k = 0; k < frames; ++k) out[k] = filter.step(out[k]) * (gain ? gain[k] : vt_);
  filter_ = filter;
}

// From frame i of the row: frames whose four words are plain neighbours in fitted memory, up to
// the jump back at the loop's end (none when the address is not at such a run).
std::uint32_t Voice::play_neighbours(const SoundMemory& memory, const LoopBounds& loop, std::uint32_t i,
                                     std::uint32_t frames, float* row, const float* gain, std::uint64_t step,
                                     bool filtered) {
  if (address_ >= loop.plain_below) return 0;
  const std::uint64_t room = loop.plain_below - address_;
  std::uint32_t run_frames = frames - i;
  // (The division only when the room may end the run.)
  if (step != 0 && loop.plain_below != ~std::uint64_t{0} && room <= step * (run_frames - 1) &&
      (room + step - 1) / step < run_frames)
    run_frames = static_cast<std::uint32_t>((room + step - 1) / step);
  if (run_frames == 0) return 0;
  const std::uint64_t last = address_ + (run_frames - 1) * step;
  if (last > address_mask) return 0;
  const auto first_word = static_cast<DWORD>(address_ >> 16);
  const std::int16_t* words = memory.run(first_word, static_cast<DWORD>(last >> 16) - first_word + 4);
  if (!words) return 0;
  shape_words(words, memory.available_from(first_word), static_cast<std::uint32_t>(address_ & 0xFFFF), step, run_frames,
              row + i, gain ? gain + i : nullptr, filtered);
  address_ += run_frames * step;
  if (loop.words != 0 && address_ >= loop.end) address_ = (address_ - loop.length) & address_mask;
  return run_frames;
}

// Frame i of the row the careful way: past the loop's end, or outside plain memory.
std::uint32_t Voice::play_one_frame(const SoundMemory& memory, const LoopBounds& loop, std::uint32_t i, float* row,
                                    const float* gain, std::uint64_t step, bool filtered) {
  const auto ca = static_cast<DWORD>(address_ >> 16);
  float v = b_spline(memory.read(ca), memory.read(ca + 1), memory.read(ca + 2), memory.read(ca + 3),
                     fraction_of(static_cast<std::uint32_t>(address_)));
  if (filtered) v = filter_.step(v);
  row[i] = v * (gain ? gain[i] : vt_);
  address_ = (address_ + step) & address_mask;
  if (loop.words != 0 && address_ >= loop.end) address_ = (address_ - loop.length) & address_mask;
  return 1;
}

}  // namespace emu
