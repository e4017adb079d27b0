// Starting the player: the start values of the records, the voices' fixed settings and the
// effect processors, then the timer interrupt is taken over.
#include "config/settings.h"
#include "hardware/effect_presets.h"
#include "hardware/register_access.h"
#include "platform/interrupts.h"
#include "player/player_state.h"
#include "player/timer_interrupt.h"

namespace {

constexpr BYTE start_pans[8] = {255, 0, 0, 255, 255, 0, 0, 255};

void start_values() {
  play = PLAYSTATE{};
  play.bpm = 125;
  play.speed = 6;
  play.pan = 255;
  play.patterndelay = 1;
  play.loopend = 63;
}

void clear_channel(CHANNEL& c) {
  c.mute = 0;
  c.note = 0;
  c.delaysample = 0;
  c.sliderate = 0;
  c.slidedes = 0;
  c.vibratorate = 0;
  c.vibratodepth = 0;
  c.vibratopos = 0;
  c.vibrato = 0;
  c.tremolorate = 0;
  c.tremolodepth = 0;
  c.tremolopos = 0;
  c.tremolo = 0;
  c.retrig = 0;
  c.retrigtime = 0;
  c.arpeggio = 0;
  c.cutsample = 255;
}

// The fixed envelope, filter and modulation settings of a voice and its send levels.
void set_up_voice(WORD v) {
  awe32RegW(0x807F, 0x5400 | v);  // DCYSUSV
  awe32RegW(0xE000, 0x0800 | v);  // IP
  awe32RegW(0x0080, 0x5400 | v);  // DCYSUSV
  awe32RegDW(0x0000FFFF, 0x3000 | v);  // VTFT
  awe32RegW(0x0000, 0x4400 | v);  // ENVVOL
  awe32RegW(0x0000, 0x4600 | v);  // ATKHLDV
  awe32RegW(0x0000, 0x6400 | v);  // ENVVAL
  awe32RegW(0x7F7D, 0x6600 | v);  // ATKHLD
  awe32RegW(0x007F, 0x7400 | v);  // DCYSUS
  awe32RegW(0x0000, 0x5600 | v);  // LFO1VAL
  awe32RegW(0x0000, 0x7600 | v);  // LFO2VAL
  awe32RegW(0x0000, 0x2800 | v);  // PEFE
  awe32RegW(0x0000, 0x3800 | v);  // FMMOD
  awe32RegW(0x0080, 0x4800 | v);  // TREMFRQ
  awe32RegW(0x0000, 0x5800 | v);  // FM2FRQ2
  const DWORD ptrx = awe32RegRDW(0x1000 | v);
  awe32RegDW((ptrx & 0xFF) | (static_cast<DWORD>(config.ep2) << 8), 0x1000 | v);  // PTRX: reverb send
  awe32RegDW((channel[v].pan & 0xFF) << 24, 0x6000 | v);  // PSST: pan, loop start 0
  awe32RegDW(static_cast<DWORD>(config.ep1) << 24, 0x7000 | v);  // CSL: chorus send, loop end 0
}

}  // namespace

void play_init() {
  start_values();
  for (int i = 0; i < 8; ++i) channel[i].pan = start_pans[i];
  awe32SetReverbType(config.ep2t);
  awe32SetChorusType(config.ep1t);
  for (WORD v = 0; v < 8; ++v) {
    clear_channel(channel[v]);
    set_up_voice(v);
  }
  clock_ticks = 0;
  clock_counter = 23863;

  BIOSTimerHandler = get_timer_vector();
  set_timer_vector(play_int);  // a timer interrupt from here on already runs a tick
  set_tick_timer();
}
