#pragma once
// The machine's side of the interrupt operations: who delivers the timer interrupt asks here
// whether it may, and runs the vector-08h routine as the processor would.
#include <cstdint>

#include "platform/interrupts.h"

namespace pc {

// True while no section holding interrupts off is open.
bool interrupts_enabled();

// Called when the last open section closes, so that an interrupt that fell due inside the
// section is delivered as soon as it ends. Null: nothing waits.
using SectionEndHook = void (*)();
SectionEndHook set_section_end_hook(SectionEndHook hook);

// Runs the routine on vector 08h inside a section, as a hardware interrupt does. Entered
// again while the routine runs, it runs nothing then: the routine runs once more when it is
// done (the DOS build's timer entry does the same).
void run_timer_vector();

// The system's own timer routine (the default vector 08h), as the PC BIOS's: enables
// interrupts, counts the 18.2 Hz system ticks and acknowledges the interrupt controller last.
void system_timer_routine();
std::uint64_t system_timer_ticks();

// Puts vector 08h back to the system's routine and the tick count to 0 (a new machine).
void reset_interrupt_state();

}  // namespace pc
