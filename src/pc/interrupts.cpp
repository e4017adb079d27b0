#include <cstdint>

#include "pc/interrupt_state.h"
#include "pc/io_bus.h"
#include "platform/interrupts.h"
#include "platform/port_io.h"

namespace pc {
namespace {

interrupt_routine timer_vector = system_timer_routine;
int open_sections = 0;
SectionEndHook section_end_hook = nullptr;
std::uint64_t system_ticks = 0;
bool software_interrupt_running = false;
bool vector_running = false;  // the vector-08h routine runs: a timer interrupt now is owed
int owed_ticks = 0;

}  // namespace

bool interrupts_enabled() { return open_sections == 0; }

SectionEndHook set_section_end_hook(SectionEndHook hook) {
  SectionEndHook previous = section_end_hook;
  section_end_hook = hook;
  return previous;
}

// The rule of the DOS build's timer entry, so that both builds make the same transfers in the
// same order. A timer interrupt taken while the routine runs (the system's routine it chained
// to enables interrupts) runs nothing and acknowledges nothing: it is owed, and the routine
// runs again for it once it is done, as a timer interrupt's tick (not as the software
// interrupt's that may have run the first). Ticks never overlap, and none is lost. The
// controller's in-service bit of the owed interrupt is cleared by the end of interrupt that
// comes next: the chained routine's, or the owed tick's own.
void run_timer_vector() {
  if (vector_running) {
    ++owed_ticks;
    return;
  }
  vector_running = true;
  interrupts_off();
  timer_vector();
  while (owed_ticks > 0) {
    --owed_ticks;
    const bool software = software_interrupt_running;
    software_interrupt_running = false;
    timer_vector();
    software_interrupt_running = software;
  }
  vector_running = false;  // before the section ends: an interrupt waiting for it enters anew
  interrupts_on();
}

// As the PC BIOS's timer routine: interrupts enabled from its start (a timer interrupt that
// waits at the controller is taken at once, and one that the end of interrupt lets through is
// taken right after it), the tick counted, the end of interrupt last; its return disables them
// again. Interrupts enabled is no section open, whatever its caller held.
void system_timer_routine() {
  const int held = open_sections;
  open_sections = 0;
  if (held > 0 && section_end_hook != nullptr) section_end_hook();
  ++system_ticks;
  port_out8(0x20, 0x20);  // non-specific end of interrupt to the master controller
  open_sections = held;
}

std::uint64_t system_timer_ticks() { return system_ticks; }

void reset_interrupt_state() {
  timer_vector = system_timer_routine;
  open_sections = 0;
  system_ticks = 0;
  vector_running = false;
  owed_ticks = 0;
}

}  // namespace pc

interrupt_routine get_timer_vector() { return pc::timer_vector; }
void set_timer_vector(interrupt_routine routine) { pc::timer_vector = routine; }

void call_interrupt_routine(interrupt_routine routine) {
  if (routine != nullptr) routine();
}

void software_interrupt_08() {
  pc::system_bus().announce_int08();
  // Saved and put back so that a nested call, ending first, leaves the flag true for the outer
  // one.
  const bool outer = pc::software_interrupt_running;
  pc::software_interrupt_running = true;
  pc::run_timer_vector();
  pc::software_interrupt_running = outer;
}

bool in_software_interrupt() { return pc::software_interrupt_running; }

void interrupts_off() { ++pc::open_sections; }

void interrupts_on() {
  // From 2, two calls are needed before the hook runs; an unmatched call at 0 does nothing.
  if (pc::open_sections > 0 && --pc::open_sections == 0 && pc::section_end_hook != nullptr) pc::section_end_hook();
}
