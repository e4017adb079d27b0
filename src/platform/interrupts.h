#pragma once
// The PC's interrupt side as the program sees it: vector 08h (the timer interrupt), calling a
// saved routine as an interrupt would, software interrupt 08h, and holding interrupts off.
//
// Holding interrupts off is a section: interrupts_off() opens one, interrupts_on() closes it.
// Sections nest (an access made inside a command's section keeps the whole command whole);
// the timer interrupt is delivered only when no section is open. The vector-08h routine runs
// inside a section, as a hardware interrupt runs with interrupts masked.

using interrupt_routine = void (*)();

interrupt_routine get_timer_vector();
void set_timer_vector(interrupt_routine routine);

// Calls a routine as the processor calls an interrupt routine (flags pushed, far call).
void call_interrupt_routine(interrupt_routine routine);

// Raises software interrupt 08h: the routine on vector 08h runs once, at once.
void software_interrupt_08();

// True while software_interrupt_08() runs the vector-08h routine; false inside a timer
// interrupt. The player's interrupt routine counts the two kinds differently at slow tempos.
bool in_software_interrupt();

void interrupts_off();
void interrupts_on();
