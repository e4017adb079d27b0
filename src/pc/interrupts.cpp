#include <atomic>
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

}  // namespace

bool interrupts_enabled() { return open_sections == 0; }

SectionEndHook set_section_end_hook(SectionEndHook hook) {
  SectionEndHook previous = section_end_hook;
  section_end_hook = hook;
  return previous;
}

void run_timer_vector() {
  interrupts_off();
  timer_vector();
  interrupts_on();
}

void system_timer_routine() {
  ++system_ticks;
  port_out8(0x20, 0x20);  // non-specific end of interrupt to the master controller
}

std::uint64_t system_timer_ticks() { return system_ticks; }

void reset_interrupt_state() {
  timer_vector = system_timer_routine;
  open_sections = 0;
  system_ticks = 0;
}

}  // namespace pc

interrupt_routine get_timer_vector() { return pc::timer_vector; }
void set_timer_vector(interrupt_routine routine) { pc::timer_vector = routine; }

void call_interrupt_routine(interrupt_routine routine) {
  if (routine != nullptr) routine();
}

void software_interrupt_08() {
  pc::system_bus().announce_int08();
  const bool outer = pc::software_interrupt_running;
  pc::software_interrupt_running = true;
  pc::run_timer_vector();
  pc::software_interrupt_running = outer;
}

bool in_software_interrupt() { return pc::software_interrupt_running; }

void interrupts_off() { ++pc::open_sections; }

void interrupts_on() {
  if (pc::open_sections > 0 && --pc::open_sections == 0 && pc::section_end_hook != nullptr) pc::section_end_hook();
}
