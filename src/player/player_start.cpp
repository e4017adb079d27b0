// Starting the player: the start values of the records, the voices' fixed settings and the
// effect processors, then the timer interrupt is taken over.
#include "config/settings.h"
#include "hardware/effect_presets.h"
#include "hardware/emu8000_registers.h"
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
  awe32RegW(0x807F, DCYSUSV | v);
  awe32RegW(0xE000, IP | v);
  awe32RegW(0x0080, DCYSUSV | v);
  awe32RegDW(0x0000FFFF, VTFT | v);
  awe32RegW(0x0000, ENVVOL | v);
  awe32RegW(0x0000, ATKHLDV | v);
  awe32RegW(0x0000, ENVVAL | v);
  awe32RegW(0x7F7D, ATKHLD | v);
  awe32RegW(0x007F, DCYSUS | v);
  awe32RegW(0x0000, LFO1VAL | v);
  awe32RegW(0x0000, LFO2VAL | v);
  awe32RegW(0x0000, PEFE | v);
  awe32RegW(0x0000, FMMOD | v);
  awe32RegW(0x0080, TREMFRQ | v);
  awe32RegW(0x0000, FM2FRQ2 | v);
  const DWORD ptrx = awe32RegRDW(PTRX | v);
  awe32RegDW((ptrx & 0xFF) | (static_cast<DWORD>(config.ep2) << 8), PTRX | v);  // the reverb send
  awe32RegDW((channel[v].pan & 0xFF) << 24, PSST | v);                          // pan, loop start 0
  awe32RegDW(static_cast<DWORD>(config.ep1) << 24, CSL | v);                    // chorus send, loop end 0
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
  clock_counter = divisor_125_bpm;

  BIOSTimerHandler = get_timer_vector();
  set_timer_vector(play_int);  // a timer interrupt from here on already runs a tick
  set_tick_timer();
}
