#pragma once
// A voice's volume envelope, stepped once per engine period (32 frames): delay, attack, hold,
// decay to the sustain level, and the ramp that DCYSUSV bit 15 starts at once, up or down,
// towards its level. The level is an attenuation in dB (0 = full, 96 = silence).
#include <cstdint>

#include "platform/types.h"

namespace emu {

inline constexpr std::uint32_t engine_period = 32;  // frames between two engine visits
inline constexpr float silence_db = 96.0F;

class VolumeEnvelope {
 public:
  // The engine goes on: the envelope starts over from its delay, silent.
  void note_on(WORD envvol, WORD dcysusv);
  // DCYSUSV written while the engine runs: bit 15 starts the ramp at once.
  void dcysusv_written(WORD dcysusv);
  // One engine period passes.
  void step(WORD atkhldv, WORD dcysusv);
  // When `periods` engine periods would leave the level where it is, lets them pass and says so.
  bool pass_if_level_holds(std::uint32_t periods, WORD atkhldv, WORD dcysusv);
  float attenuation_db() const { return attenuation_db_; }
  // Whether passing periods unchanged counts nothing down (no delay or hold is running).
  bool counts_nothing() const { return phase_ != Phase::delay && phase_ != Phase::hold; }

 private:
  enum class Phase : std::uint8_t { delay, attack, hold, decay, ramp };
  void enter_hold(WORD atkhldv);

  Phase phase_ = Phase::delay;
  std::uint32_t periods_left_ = 0xFFFFFFFF;  // of the delay or the hold
  float attenuation_db_ = silence_db;
  float attack_amplitude_ = 0.0F;
};

// dB per engine period of a decay or release rate code (0x7F fastest, 0 none).
float decay_db_per_period(int code);
// Linear amplitude per engine period of an attack rate code (0x7F fastest, 0 never).
float attack_amplitude_per_period(int code);
// The level of a sustain field (bits 14-8): 0.75 dB steps below full, 0 = silence.
float sustain_db(int level);

}  // namespace emu
