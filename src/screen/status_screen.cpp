// The status screen: init_screen draws the fixed frame once, play_screen rewrites every live
// field from the player's state, at fixed places and fixed widths, so a shorter text always
// covers a longer one without a separate clear.
#include "screen/status_screen.h"

#include "config/settings.h"
#include "hardware/effect_presets.h"
#include "loader/song.h"
#include "platform/console.h"
#include "player/pitch_tables.h"
#include "player/player_state.h"

// Effect names, 24 characters each; 8 and 14 are blank (14 is covered by the extended name).
// clang-format off
const char* const effect_string[16] = {
    "Arpeggio                ", "Slide Up                ", "Slide Down              ",
    "Tone Portamento         ", "Vibrato                 ", "Tone Porta. + Vol. Slide",
    "Vibrato + Vol. Slide    ", "Tremolo                 ", "                        ",
    "Set Sample Offset       ", "Volume Slide            ", "Position Jump           ",
    "Set Volume              ", "Pattern Break           ", "                        ",
    "Set Speed/BPM           ",
};
// clang-format on

// Extended effect names by the high nibble of the data byte, not filled out.
// clang-format off
const char* const eeffect_string[16] = {
    "Set Filter",           "Fine Slide Up",        "Fine Slide Down",        "Glissando Control",
    "Set Vibrato Waveform", "Set Finetune",         "Set/Jump to Loop",       "Set Tremolo Waveform",
    " ",                    "Retrig Note",          "Fine Volume Slide Up",   "Fine Volume Slide Down",
    "NoteCut",              "NoteDelay",            "PatternDelay",           "Invert Loop",
};
// clang-format on

namespace {

enum Colour : int { black = 0, blue = 1, cyan = 3, light_grey = 7, light_cyan = 11, white = 15 };

constexpr int lowest_period = 113;
constexpr int highest_period = 856;
constexpr int max_channels = 8;

void colours(int foreground, int background) {
  console_foreground(foreground);
  console_background(background);
}

int name_length(const char* name, int limit) {
  int length = 0;
  while (length < limit && name[length] != '\0') ++length;
  return length;
}

// The pitch word shown for a channel: the table word of its clamped period plus finetune and
// arpeggio, summed in 16 bits.
WORD shown_pitch(const CHANNEL& c) {
  int period = c.period + c.vibrato;
  if (period < lowest_period) period = lowest_period;
  if (period > highest_period) period = highest_period;
  const WORD* table = play.freq == 0 ? freq_pal : freq_ntsc;
  return static_cast<WORD>(table[period - lowest_period] + c.finetune + c.arpeggio);
}

int shown_volume(const CHANNEL& c) {
  const int volume = c.volume + c.tremolo;
  if (volume > 64) return 64;
  if (volume < 0) return 0;
  return volume;
}

void draw_effect_block() {
  colours(light_grey, black);
  console_goto(45, 19);
  console_printf("FX Type 1: %s", ep1s[config.ep1t]);
  console_goto(45, 20);
  console_printf("FX Type 1 Level: %03u", static_cast<unsigned>(config.ep1));
  console_goto(45, 22);
  console_printf("FX Type 2: %s", ep2s[config.ep2t]);
  console_goto(45, 23);
  console_printf("FX Type 2 Level: %03u", static_cast<unsigned>(config.ep2));
}

void draw_status_line() {
  colours(light_grey, blue);
  console_goto(13, 25);
  console_printf("%03d", play.pos);
  console_goto(17, 25);
  console_printf("%03d", song.no_position - 1);
  console_goto(30, 25);
  console_printf("%03d", song.position[play.pos & 0x7F]);
  console_goto(34, 25);
  console_printf("%03d", song.no_pattern - 1);
  console_goto(43, 25);
  console_printf("%02d", play.row);
  console_goto(55, 25);
  console_printf("%03d", play.tick);
  console_goto(59, 25);
  console_printf("%03d", play.speed * play.patterndelay);
  console_goto(68, 25);
  console_printf("%03d", play.bpm);
}

// A channel's line: the number label, then sample, pitch and volume, then the effect name. The
// rows' background is black throughout, so after the label only the foreground changes.
void draw_channel(int i) {
  const CHANNEL& c = channel[i];
  const int row = 3 + i;
  colours(light_cyan, black);
  console_goto(2, row);
  console_printf("%1d:", i + 1);
  console_foreground(cyan);
  console_goto(30, row);
  console_printf("%02d", c.sample);
  console_goto(33, row);
  console_printf("%05u", static_cast<unsigned>(shown_pitch(c)));
  console_goto(39, row);
  console_printf("%02d", shown_volume(c));
  console_foreground(white);
  console_goto(5, row);
  const int effect = c.effect & 0x0F;
  console_printf("%s", effect == 0 && c.data == 0 ? effect_string[8] : effect_string[effect]);
  if (effect == 14) {
    console_goto(5, row);
    console_printf("%s", eeffect_string[c.data >> 4]);
  }
}

}  // namespace

void init_screen() {
  console_clear();
  console_goto(1, 1);
  colours(white, blue);
  console_printf("  Quenda v%s                                                                  ", version_string);
  const int length = name_length(song.name, 20);
  console_goto(40 - length / 2, 1);
  console_printf("%.*s", length, song.name);
  console_goto(1, 25);
  colours(light_grey, blue);
  console_printf("  Position:    /    Pattern:    /    Row:   /63 Tick:    /    BPM:             ");
}

void play_screen() {
  draw_effect_block();
  draw_status_line();
  const int channels = song.no_channel < max_channels ? song.no_channel : max_channels;
  for (int i = 0; i < channels; ++i) draw_channel(i);
  colours(light_grey, black);
}
