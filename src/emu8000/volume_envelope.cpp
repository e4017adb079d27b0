/*
 * Turns a voice's register codes into an attenuation that moves once per engine period. Rate codes
 * are looked up in tables filled at construction. note_on starts a delay, and step then carries
 * the phase through attack, hold and decay, while dcysusv_written can switch to or from the ramp
 * at any point. pass_if_level_holds lets several periods go by at once, but only where step would
 * have changed neither level nor phase.
 */
#include "emu8000/volume_envelope.h"

#include <cmath>

namespace emu {

namespace {

constexpr float frames_per_ms = 44.1F;
constexpr float periods_per_ms = frames_per_ms / static_cast<float>(engine_period);

// Time of a full 96 dB decay: about 45 s / code for the slow codes, then halving every 16
// codes, 345 ms at 0x40 and 22.5 ms at 0x7F.
float decay_ms(int code) {
  if (code < 0x10) return 45120.0F / static_cast<float>(code);
  return 345.0F * std::exp2(-static_cast<float>(code - 0x40) / 16.0F);
}

// Time of an attack from silence to full: 11.88 s / code for the slow codes, then 360 ms at
// 0x20 halving every 16 codes (about 6 ms at 0x7F).
float attack_ms(int code) {
  if (code < 0x20) return 11878.0F / static_cast<float>(code);
  return 360.0F * std::exp2(-static_cast<float>(code - 0x20) / 16.0F);
}

float amplitude_to_db(float amplitude) {
  // Zero has no logarithm, so it counts as silence; an amplitude of 0.5 gives about 6 dB.
  if (amplitude <= 0.0F) return silence_db;
  const float db = -20.0F * std::log10(amplitude);
  return db < silence_db ? db : silence_db;
}

// Moves `level` towards `target` by at most `step`.
float approach(float level, float target, float step) {
  // Stopping exactly on the target matters: pass_if_level_holds compares a ramp's level with == to
  // tell that it has arrived.
  if (level < target) return level + step < target ? level + step : target;
  return level - step > target ? level - step : target;
}

struct RateTables {
  float decay_db[128];
  float attack_amplitude[128];
  RateTables() {
    // Code 0 means no movement; the time formulas would divide by zero for it.
    decay_db[0] = attack_amplitude[0] = 0.0F;
    for (int code = 1; code < 128; ++code) {
      decay_db[code] = silence_db / (decay_ms(code) * periods_per_ms);
      attack_amplitude[code] = 1.0F / (attack_ms(code) * periods_per_ms);
    }
  }
};
const RateTables rate_tables;

}  // namespace

float decay_db_per_period(int code) { return rate_tables.decay_db[code & 0x7F]; }

float attack_amplitude_per_period(int code) { return rate_tables.attack_amplitude[code & 0x7F]; }

float sustain_db(int level) {
  // Callers pass dcysusv >> 8, which still holds the ramp bit; the mask drops it.
  level &= 0x7F;
  if (level == 0) return silence_db;
  return static_cast<float>(0x7F - level) * 0.75F;
}

void VolumeEnvelope::note_on(WORD envvol, WORD dcysusv) {
  attenuation_db_ = silence_db;
  attack_amplitude_ = 0.0F;
  phase_ = Phase::delay;
  // An envvol of 0x7FFF delays one period, 0 delays 32768, and 0x8000 or more goes straight to the
  // attack.
  periods_left_ = envvol >= 0x8000 ? 0 : 0x8000U - envvol;
  if (periods_left_ == 0) phase_ = Phase::attack;
  // Comes last so that a set bit 15 overrides the delay or attack just chosen.
  dcysusv_written(dcysusv);
}

void VolumeEnvelope::dcysusv_written(WORD dcysusv) {
  if (dcysusv & 0x8000)
    phase_ = Phase::ramp;
  else if (phase_ == Phase::ramp)
    phase_ = Phase::decay;
}

void VolumeEnvelope::enter_hold(WORD atkhldv) {
  phase_ = Phase::hold;
  // Each step below 0x7F holds 128 periods (4096 frames): 0x7E gives 128, 0x7F none.
  periods_left_ = (0x7FU - ((atkhldv >> 8) & 0x7FU)) * (4096 / engine_period);
  if (periods_left_ == 0) phase_ = Phase::decay;
}

bool VolumeEnvelope::pass_if_level_holds(std::uint32_t periods, WORD atkhldv, WORD dcysusv) {
  switch (phase_) {
    case Phase::delay:
    case Phase::hold:
      // The period that brings the count to zero also changes the phase, so it is left to step.
      if (periods_left_ <= periods) return false;
      periods_left_ -= periods;
      return true;
    case Phase::attack: return attack_amplitude_per_period(atkhldv) == 0.0F;  // code 0 never attacks
    case Phase::decay: return attenuation_db_ >= sustain_db(dcysusv >> 8) || decay_db_per_period(dcysusv) == 0.0F;
    case Phase::ramp: return attenuation_db_ == sustain_db(dcysusv >> 8) || decay_db_per_period(dcysusv) == 0.0F;
  }
  return false;
}

void VolumeEnvelope::step(WORD atkhldv, WORD dcysusv) {
  switch (phase_) {
    case Phase::delay:
      if (periods_left_ > 0) --periods_left_;
      if (periods_left_ == 0) phase_ = Phase::attack;
      break;
    case Phase::attack: {
      const float rise = attack_amplitude_per_period(atkhldv);
      if (rise == 0.0F) break;
      // The rise is linear in amplitude, so the attenuation in dB falls unevenly.
      attack_amplitude_ += rise;
      if (attack_amplitude_ >= 1.0F) {
        attack_amplitude_ = 1.0F;
        attenuation_db_ = 0.0F;
        enter_hold(atkhldv);
      } else {
        attenuation_db_ = amplitude_to_db(attack_amplitude_);
      }
      break;
    }
    case Phase::hold:
      if (periods_left_ > 0) --periods_left_;
      if (periods_left_ == 0) phase_ = Phase::decay;
      break;
    case Phase::decay: {
      // The decay only ever goes down, to the sustain level.
      const float target = sustain_db(dcysusv >> 8);
      if (attenuation_db_ < target) attenuation_db_ = approach(attenuation_db_, target, decay_db_per_period(dcysusv));
      break;
    }
    case Phase::ramp:
      attenuation_db_ = approach(attenuation_db_, sustain_db(dcysusv >> 8), decay_db_per_period(dcysusv));
      break;
  }
}

}  // namespace emu
