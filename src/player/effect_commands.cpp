// The effect commands: on every tick of a row each channel's command changes its period,
// volume, pitch offsets, sample offset and timing, and a few settings of the song that all
// channels share. Position jump, pattern break and speed act later in the tick (song flow).
#include "effect_commands.h"

#include "loader/finetune_table.h"
#include "loader/song.h"
#include "player/pitch_tables.h"
#include "player/player_state.h"

namespace {

// The waveform amplitude of the vibrato and the tremolo while it is worked out.
WORD vibratochange;
WORD tremolochange;

std::int16_t to16(int value) { return static_cast<std::int16_t>(value); }

// Amplitude 0..255 of a waveform shape (0 sine, 1 ramp, 2 and 3 square) at a phase 0..255.
WORD waveform_amplitude(BYTE phase, BYTE shape) {
  const int step = (phase >> 2) & 31;
  switch (shape) {
    case 0: return sinetable[step];
    case 1: return static_cast<WORD>(phase < 128 ? 8 * step : 255 - 8 * step);
    default: return 255;
  }
}

// The signed offset for a depth, once the amplitude has been scaled down by the shift.
std::int16_t signed_swing(BYTE phase, int magnitude) { return to16(phase < 128 ? magnitude : -magnitude); }

void arpeggio(CHANNEL& c, BYTE d) {
  if (d == 0) return;
  switch (play.tick % 3) {
    case 0: c.arpeggio = 0; break;
    case 1: c.arpeggio = to16((d >> 4) * 341); break;
    default: c.arpeggio = to16((d & 15) * 341); break;
  }
}

void slide_up(CHANNEL& c, int amount) { c.period = to16(c.period - amount); }
void slide_down(CHANNEL& c, int amount) { c.period = to16(c.period + amount); }

// The slide goes on from where it stands (slidestart) towards the row's new note, which is not
// started: the sounding note glides to it.
void tone_portamento(CHANNEL& c, BYTE d, bool takes_rate) {
  if (play.tick == 0) {
    if (c.note != 0) c.slidedes = c.period;
    c.period = c.slidestart;
  }
  if (takes_rate && d != 0) c.sliderate = d;
  if (c.period < c.slidedes) {
    c.period = to16(c.period + c.sliderate);
    if (c.period > c.slidedes) c.period = c.slidedes;
  } else if (c.period > c.slidedes) {
    c.period = to16(c.period - c.sliderate);
    if (c.period < c.slidedes) c.period = c.slidedes;
  }
  c.slidestart = c.period;
  c.note = 0;
}

void vibrato(CHANNEL& c, BYTE d, bool takes_parameters) {
  if (takes_parameters) {
    if ((d & 15) != 0) c.vibratodepth = d & 15;
    if ((d >> 4) != 0) c.vibratorate = static_cast<BYTE>(d >> 4);
  }
  vibratochange = waveform_amplitude(c.vibratopos, play.vwaveform & 3);
  vibratochange = static_cast<WORD>((c.vibratodepth * vibratochange) >> 7);
  c.vibrato = signed_swing(c.vibratopos, vibratochange);
  c.vibratopos = static_cast<BYTE>(c.vibratopos + 4 * c.vibratorate);
}

void tremolo(CHANNEL& c, BYTE d) {
  if ((d & 15) != 0) c.tremolodepth = d & 15;
  if ((d >> 4) != 0) c.tremolorate = static_cast<BYTE>(d >> 4);
  tremolochange = waveform_amplitude(c.tremolopos, play.twaveform & 3);
  tremolochange = static_cast<WORD>((c.tremolodepth * tremolochange) >> 6);
  c.tremolo = signed_swing(c.tremolopos, tremolochange);
  c.tremolopos = static_cast<BYTE>(c.tremolopos + 4 * c.tremolorate);
}

// Both nibbles set: the slide does nothing.
void volume_slide(CHANNEL& c, BYTE d) {
  if ((d >> 4) != 0 && (d & 15) != 0) return;
  c.volume = to16(c.volume + (d >> 4) - (d & 15));
}

// The offset counts in steps of 256 points; one at or past the sample's end is taken back to
// the data byte itself. It also restarts the current sample on a row without a period.
void sample_offset(CHANNEL& c, BYTE d) {
  if (d != 0) c.sampleoffset = d;
  c.sampleoffset *= 256;
  if (c.sample != 0 && c.sampleoffset >= sample[c.sample - 1].len) c.sampleoffset /= 256;
  if (c.note == 0) c.note = 1;
}

void set_volume(CHANNEL& c, BYTE d) { c.volume = d; }

void set_glissando(BYTE x) { play.glissando = x; }  // kept, but nothing reads it
void set_vibrato_waveform(BYTE x) { play.vwaveform = x; }
void set_tremolo_waveform(BYTE x) { play.twaveform = x; }
void set_finetune(CHANNEL& c, BYTE x) { c.finetune = finetune[x]; }

// Data 0 marks the loop's first row; a count marks its last row and is loaded only once per
// pattern, so a loop plays once per pattern.
void pattern_loop(BYTE x) {
  if (x == 0) {
    play.loopstart = play.row;
    return;
  }
  play.loopend = play.row;
  if (play.loop == 0) {
    play.loopcount = x;
    play.loop = 1;
  }
}

void retrigger(CHANNEL& c, BYTE x) {
  if (x == 0) return;
  c.retrig = static_cast<BYTE>(x - 1);
  c.retrigtime = static_cast<BYTE>(x - 1);
}

void fine_volume_up(CHANNEL& c, BYTE x) { c.volume = to16(c.volume + x); }
void fine_volume_down(CHANNEL& c, BYTE x) { c.volume = to16(c.volume - x); }
void note_cut(CHANNEL& c, BYTE x) { c.cutsample = x; }
void note_delay(CHANNEL& c, BYTE x) { c.delaysample = x; }
void pattern_delay(BYTE x) { play.patterndelay = x; }

void extended_command(CHANNEL& c, BYTE d) {
  if (play.tick != 0) return;
  const BYTE x = d & 15;
  switch (d >> 4) {
    case 1: slide_up(c, x); break;    // fine slide up
    case 2: slide_down(c, x); break;  // fine slide down
    case 3: set_glissando(x); break;
    case 4: set_vibrato_waveform(x); break;
    case 5: set_finetune(c, x); break;
    case 6: pattern_loop(x); break;
    case 7: set_tremolo_waveform(x); break;
    case 9: retrigger(c, x); break;
    case 10: fine_volume_up(c, x); break;
    case 11: fine_volume_down(c, x); break;
    case 12: note_cut(c, x); break;
    case 13: note_delay(c, x); break;
    case 14: pattern_delay(x); break;
    default: break;  // 0, 8 and 15 do nothing
  }
}

}  // namespace

// Slides, volume slides, vibrato and tremolo act on every tick of the row, tick 0 included
// (a slide of 2 at speed 6 moves 12 per row); only the extended commands keep to tick 0.
void effect_step(BYTE i) {
  CHANNEL& c = channel[i];
  if (c.note != 0 && c.effect != 3 && c.effect != 5) c.slidestart = c.period;
  const BYTE d = c.data;
  switch (c.effect) {
    case 0: arpeggio(c, d); break;
    case 1: slide_up(c, d); break;
    case 2: slide_down(c, d); break;
    case 3: tone_portamento(c, d, true); break;
    case 4: vibrato(c, d, true); break;
    case 5:
      tone_portamento(c, d, false);
      volume_slide(c, d);
      break;
    case 6:
      vibrato(c, d, false);
      volume_slide(c, d);
      break;
    case 7: tremolo(c, d); break;
    case 9: sample_offset(c, d); break;
    case 10: volume_slide(c, d); break;
    case 12: set_volume(c, d); break;
    case 14: extended_command(c, d); break;
    default: break;  // 8 does nothing; 11, 13 and 15 belong to the song flow
  }
}
