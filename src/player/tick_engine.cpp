// The tick engine: one call of update_channels is one tick. It decodes the row at its first
// tick, runs each channel's effect and writes its voice, sets up and starts the due notes,
// cuts the due ones, lets the screen redraw and then moves the song on (and tells the flow
// hook where the tick left the song).
#include "player/tick_engine.h"

#include "effect_commands.h"
#include "loader/song.h"
#include "player/player_hooks.h"
#include "player/player_state.h"
#include "player/redraw_hook.h"
#include "player/timer_interrupt.h"
#include "voice_programming.h"

namespace {

// Position jump, pattern break and speed or tempo act on every tick of their row; between
// channels the higher one wins.
void flow_commands() {
  for (BYTE i = 0; i < song.no_channel; ++i) {
    const BYTE d = channel[i].data;
    switch (channel[i].effect) {
      case 11:  // position jump; a jump to position 0 is never taken (newpos 0 means none)
        play.newpos = d;
        play.newrow = 0;
        break;
      case 13:  // pattern break, the row given as two decimal digits
        play.newpos = static_cast<BYTE>(play.pos + 1);
        play.newrow = static_cast<BYTE>((d >> 4) * 10 + (d & 15));
        break;
      case 15:  // speed below 32, tempo from 32 on
        if (d == 0) break;
        if (d < 32) {
          play.speed = d;
        } else {
          play.bpm = d;
          clock_counter = tempo_divisor(d);
          set_tick_timer();
        }
        break;
      default: break;
    }
  }
}

// A row lasts speed x pattern delay ticks, but never more than 255, so the 8-bit tick always
// reaches the end of the row.
int row_length() {
  const int ticks = play.speed * play.patterndelay;
  return ticks > 255 ? 255 : ticks;
}

void row_advance() {
  if (play.tick < row_length()) return;
  play.patterndelay = 1;
  play.tick = 0;
  for (BYTE i = 0; i < song.no_channel; ++i) {
    CHANNEL& c = channel[i];
    c.retrig = 0;
    c.retrigtime = 0;
    c.arpeggio = 0;
    c.vibrato = 0;
    c.tremolo = 0;
    if (play.vwaveform < 4) c.vibratopos = 0;
    if (play.twaveform < 4) c.tremolopos = 0;
  }
  if (play.newpos != 0) {
    play.pos = play.newpos;
    play.newpos = 0;
    play.row = play.newrow;
    play.newrow = 0;
  } else {
    ++play.row;
  }
}

bool pattern_loop_back() {
  if (play.loopcount == 0 || play.row <= play.loopend) return false;
  play.row = play.loopstart;
  --play.loopcount;
  return true;
}

void pattern_end() {
  if (play.row >= 64 && play.loopcount == 0) {
    play.row = 0;
    play.loopstart = 0;
    play.loopend = 63;
    play.loop = 0;
    ++play.pos;
  }
}

// Past the last position the song starts again at position 0 with speed 6 and 125 BPM; the
// row, the loop members and the channels carry over. The order table has 128 entries, so a
// longer song length ends the song there.
bool song_end() {
  if (play.pos < song.no_position && play.pos < 128) return false;
  play.pos = 0;
  play.speed = 6;
  if (play.bpm != 125) {
    play.bpm = 125;
    clock_counter = divisor_125_bpm;
    set_tick_timer();
  }
  return true;
}

// The song moves on after the tick's redraw. These steps run on every tick; only a row
// advance (or the control loop) gives the last three work.
TICKFLOW song_flow() {
  TICKFLOW flow{0, 0};
  ++play.tick;
  flow_commands();
  row_advance();
  if (pattern_loop_back()) flow.loopback = 1;
  pattern_end();
  if (song_end()) flow.songend = 1;
  return flow;
}

}  // namespace

void update_channels() {
  const BYTE p = song.position[play.pos];
  const BYTE r = play.row;
  if (play.tick == 0) decompress_row(p, r);

  for (BYTE i = 0; i < song.no_channel; ++i) {
    effect_step(i);
    voice_update(i);
  }
  note_setup_stage();
  note_start_and_cut_stage();
  if (screen_update != nullptr) screen_update();

  const TICKFLOW flow = song_flow();
  if (tick_flow_hook != nullptr) tick_flow_hook(flow);
}
