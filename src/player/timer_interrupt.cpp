// The timer interrupt: play_int runs one tick per timer period and keeps the system's own
// timer routine at its 18.2 Hz; the divisor rule and the loading of the interval timer.
#include "player/timer_interrupt.h"

#include "platform/console.h"
#include "platform/interrupts.h"
#include "platform/port_io.h"
#include "player/player_hooks.h"
#include "player/player_state.h"
#include "player/tick_engine.h"

namespace {

constexpr WORD timer_mode_port = 0x43;
constexpr WORD timer_channel0_port = 0x40;
constexpr BYTE channel0_rate_generator = 0x34;  // channel 0, low then high byte, mode 2, binary
constexpr WORD master_controller = 0x20;
constexpr WORD slave_controller = 0xA0;
constexpr BYTE end_of_interrupt = 0x20;

DWORD timer_count = 65536;            // the count last loaded into the timer (0 loads 65536)
bool tick_on_next_interrupt = false;  // the alternation of slow tempos

}  // namespace

DWORD tempo_divisor(BYTE bpm) { return DWORD{5965905} / (2U * bpm); }

void set_timer_divisor(WORD divisor) {
  port_out8(timer_mode_port, channel0_rate_generator);
  port_out8(timer_channel0_port, static_cast<BYTE>(divisor & 0xFF));
  if (timer_load_hook != nullptr) timer_load_hook();
  port_out8(timer_channel0_port, static_cast<BYTE>(divisor >> 8));
  timer_count = divisor != 0 ? divisor : 65536;
  tick_on_next_interrupt = false;
}

void set_tick_timer() {
  const DWORD divisor = clock_counter > 0xFFFF ? clock_counter / 2 : clock_counter;
  set_timer_divisor(static_cast<WORD>(divisor));
}

bool next_interrupt_ticks() { return clock_counter <= 0xFFFF || tick_on_next_interrupt; }

void play_int() {
  const int column = console_column();
  const int row = console_row();

  // Below 46 BPM the timer runs at half the divisor: every second timer interrupt ticks, and
  // each one counts what the timer is set to once the tick is done, also when that tick has
  // just slowed the tempo down. A software interrupt ticks and counts in full.
  const bool software = in_software_interrupt();
  if (software || clock_counter <= 0xFFFF) {
    update_channels();
  } else {
    const bool ticks = next_interrupt_ticks();
    tick_on_next_interrupt = !tick_on_next_interrupt;
    if (ticks) update_channels();
  }
  clock_ticks += software || clock_counter <= 0xFFFF ? clock_counter : timer_count;

  if (clock_ticks >= 65536) {
    clock_ticks -= 65536;
    call_interrupt_routine(BIOSTimerHandler);  // it acknowledges the controller itself
  } else {
    port_out8(slave_controller, end_of_interrupt);
    port_out8(master_controller, end_of_interrupt);
  }

  console_goto(column, row);
}

void play_cleanup() {
  set_timer_divisor(system_timer_divisor);
  set_timer_vector(BIOSTimerHandler);
}
