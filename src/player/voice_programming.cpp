// Voice programming. Channel i plays on voice i. This runs inside the timer interrupt, whose
// section already holds interrupts off, so it writes the ports directly rather than through a
// call per register: the pointer first, then the data port, a low half before a high half.
#include "voice_programming.h"

#include "config/settings.h"
#include "hardware/emu8000_registers.h"
#include "hardware/register_access.h"
#include "loader/song.h"
#include "platform/port_io.h"
#include "player/pitch_tables.h"
#include "player/player_state.h"

namespace {

constexpr WORD voice_stop = 0x807F;
constexpr WORD voice_start = 0xFF7F;

WORD voice_reg(WORD reg, BYTE i) { return static_cast<WORD>(reg | i); }

void write_word(WORD value, WORD reg) {
  port_out16(awe32PointerPort(), awe32Pointer(reg));
  port_out16(awe32DataPort(reg), value);
}

void write_dword(DWORD value, WORD reg) {
  port_out16(awe32PointerPort(), awe32Pointer(reg));
  const WORD port = awe32DwordPort(reg);
  port_out16(port, static_cast<WORD>(value & 0xFFFF));
  port_out16(static_cast<WORD>(port + 2), static_cast<WORD>(value >> 16));
}

// S(i): the channel's note is due on this tick, at its (delayed) start or at a retrigger.
bool start_due(const CHANNEL& c) { return c.delaysample == play.tick || (c.retrig != 0 && c.retrigtime == play.tick); }

// P(i): there is a note and a sample that can sound.
bool playable(const CHANNEL& c) { return c.sample != 0 && c.note != 0 && sample[c.sample - 1].len != 0; }

WORD pitch_of(std::int16_t period) {
  int index = period - 113;
  if (index < 0) index = 0;
  if (index > 743) index = 743;
  return play.freq == 0 ? freq_pal[index] : freq_ntsc[index];
}

}  // namespace

void voice_update(BYTE i) {
  CHANNEL& c = channel[i];
  if (c.period < 113) c.period = 113;
  if (c.period > 856) c.period = 856;
  const WORD pitch =
      static_cast<WORD>(pitch_of(static_cast<std::int16_t>(c.period + c.vibrato)) + c.finetune + c.arpeggio);
  write_word(pitch, voice_reg(IP, i));

  if (c.volume < 0) c.volume = 0;
  if (c.volume > 64) c.volume = 64;
  const int level = c.volume + c.tremolo;
  WORD filter_and_attenuation;
  if (level < 0)
    filter_and_attenuation = 0xFFFF;
  else if (level >= 64)
    filter_and_attenuation = 0xFF00;
  else
    filter_and_attenuation = static_cast<WORD>(0xFF00 + vol_table[level]);
  write_word(filter_and_attenuation, voice_reg(IFATN, i));
}

void note_setup_stage() {
  for (BYTE i = 0; i < song.no_channel; ++i) {
    const CHANNEL& c = channel[i];
    if (!start_due(c) || !playable(c)) continue;
    const SAMPLE& s = sample[c.sample - 1];
    write_word(voice_stop, voice_reg(DCYSUSV, i));
    write_dword(((c.pan & 0xFF) << 24) | s.loop_start, voice_reg(PSST, i));
    write_dword((static_cast<DWORD>(config.ep1) << 24) | s.loop_end, voice_reg(CSL, i));
    // An offset at or past the sample's end would start the voice beyond its data: such a
    // note starts at the sample's start instead.
    const DWORD offset = c.sampleoffset < s.len ? c.sampleoffset : 0;
    write_dword(s.start + offset, voice_reg(CCCA, i));
  }
}

void note_start_and_cut_stage() {
  for (BYTE i = 0; i < song.no_channel; ++i) {
    CHANNEL& c = channel[i];
    if (start_due(c)) {
      if (playable(c) && c.mute == 0) write_word(voice_start, voice_reg(DCYSUSV, i));
      c.delaysample = 0;
      c.retrigtime = static_cast<BYTE>(c.retrigtime + c.retrig);
    }
    if (c.cutsample == play.tick) {
      write_word(voice_stop, voice_reg(DCYSUSV, i));
      c.cutsample = 255;
    }
  }
}
