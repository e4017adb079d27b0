// The keyboard control loop: one command per key, each made whole with interrupts held off
// (its register writes and the immediate tick included), then a redraw, until Esc.
#include "screen/control_loop.h"

#include "config/settings.h"
#include "hardware/effect_presets.h"
#include "hardware/emu8000_registers.h"
#include "hardware/fm_and_sends.h"
#include "hardware/register_access.h"
#include "loader/song.h"
#include "platform/interrupts.h"
#include "platform/keyboard.h"
#include "player/player_state.h"
#include "player/redraw_hook.h"
#include "player/timer_interrupt.h"

namespace {

constexpr int key_esc = 27;
constexpr int key_enter = 13;
constexpr int key_backspace = 8;
constexpr int key_tab = 9;

constexpr WORD release_envelope = 0x8070;  // DCYSUSV: decay/sustain with the release bit set
constexpr BYTE start_speed = 6;
constexpr BYTE start_bpm = 125;

// Ends the voice's note through the release of its volume envelope.
void release_voice(int voice) { awe32RegW(release_envelope, static_cast<WORD>(DCYSUSV | voice)); }

void release_song_voices() {
  for (int i = 0; i < song.no_channel; ++i) release_voice(i);
}

// Tick 0 makes the next tick decode row 0. The loop range goes back to the whole pattern, 0 to 63,
// with no passes left.
void restart_row() {
  play.row = 0;
  play.tick = 0;
  play.loopstart = 0;
  play.loopend = 63;
  play.loopcount = 0;
  play.loop = 0;
}

// The position is raised first and wrapped afterwards: with 10 positions, 9 becomes 10 and then 0.
// The voices are released before the software interrupt, which runs a whole tick at once, so the
// new row's notes start after the release.
void next_position() {
  ++play.pos;
  restart_row();
  if (play.pos >= song.no_position) play.pos = 0;
  release_song_voices();
  software_interrupt_08();
}

// At position 0 it stays there and starts the song over, with speed 6 and 125 BPM again.
// clock_counter is set before set_tick_timer, which loads the timer from it, and before the tick,
// which adds it to clock_ticks.
void previous_position() {
  if (play.pos > 0) --play.pos;
  restart_row();
  release_song_voices();
  if (play.pos == 0) {
    play.speed = start_speed;
    play.bpm = start_bpm;
    clock_counter = divisor_125_bpm;
    set_tick_timer();
  }
  software_interrupt_08();
}

// Unmuting only clears the flag: the voice sounds again at its next due note, because
// note_start_and_cut_stage holds back the start of a muted channel.
void toggle_mute(int k) {
  if (channel[k].mute != 0) {
    channel[k].mute = 0;
    return;
  }
  channel[k].mute = 1;
  release_voice(k);
}

// The large step is 4 plus the common 1. Above 251 the 4 is left out so the byte can't wrap: 250
// goes to 255, 252 only to 253.
void level_up(BYTE& level, bool by_five) {
  if (by_five && level < 252) level = static_cast<BYTE>(level + 4);
  if (level < 255) ++level;
}

// Mirrors level_up at the lower end: 4 goes to 0, while 3 skips the 4 and goes to 2.
void level_down(BYTE& level, bool by_five) {
  if (by_five && level > 3) level = static_cast<BYTE>(level - 4);
  if (level > 0) --level;
}

void send_chorus_level() {
  for (int i = 0; i < song.no_channel; ++i) awe32SetChorusLevel(static_cast<WORD>(i), config.ep1);
}

void send_reverb_level() {
  for (int i = 0; i < song.no_channel; ++i) awe32SetReverbLevel(static_cast<WORD>(i), config.ep2);
}

void next_type(BYTE& type) {
  ++type;
  if (type > highest_preset) type = 0;
}

void carry_out(int code) {
  switch (code) {
    case key_enter: next_position(); break;
    case key_backspace: previous_position(); break;
    // Only the flag flips here; the next tick's voice_update picks the pitch from the other table.
    case key_tab: play.freq = play.freq == 0 ? 1 : 0; break;
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8': toggle_mute(code - '1'); break;
    case '\'':
      level_up(config.ep1, false);
      send_chorus_level();
      break;
    case '"':
      level_up(config.ep1, true);
      send_chorus_level();
      break;
    case ';':
      level_down(config.ep1, false);
      send_chorus_level();
      break;
    case ':':
      level_down(config.ep1, true);
      send_chorus_level();
      break;
    case ']':
      level_up(config.ep2, false);
      send_reverb_level();
      break;
    case '}':
      level_up(config.ep2, true);
      send_reverb_level();
      break;
    case '[':
      level_down(config.ep2, false);
      send_reverb_level();
      break;
    case '{':
      level_down(config.ep2, true);
      send_reverb_level();
      break;
    case 'c':
      next_type(config.ep1t);
      awe32SetChorusType(config.ep1t);
      break;
    case 'r':
      next_type(config.ep2t);
      awe32SetReverbType(config.ep2t);
      break;
    default: break;  // no command; the redraw still follows
  }
}

}  // namespace

void gui() {
  for (;;) {
    while (!key_waiting()) {
    }
    const int code = key_read();
    // Esc leaves before interrupts are held off, so the loop never returns with them off.
    if (code == key_esc) return;
    interrupts_off();
    carry_out(code);
    interrupts_on();
    interrupts_off();  // a redraw from here must not interleave with the tick's
    if (screen_update != nullptr) screen_update();
    interrupts_on();
  }
}
