// Vector 08h through DOS with an assembly entry of its own, the saved routine called as an
// interrupt, software interrupt 08h and the sections that hold interrupts off.
#include "dos/dos_services.h"
#include "dos/system_call.h"
#include "platform/interrupts.h"

// A routine of the program is a near address (below 64 KB); a routine found on vector 08h that
// is not the program's own entry is kept as a far address, segment in the upper 16 bits.

extern "C" {
void dos_timer_entry();    // the assembly entry on vector 08h
void dos_timer_routine();  // what it calls, on the private stack
interrupt_routine dos_current_routine = nullptr;
// Timer interrupts that entered while the entry ran, each still owed a tick (the entry counts
// them; its routine runs them).
volatile BYTE dos_owed_ticks = 0;
}

namespace {

int open_sections = 0;
bool software_interrupt_running = false;

bool is_far(interrupt_routine routine) { return reinterpret_cast<DWORD>(routine) > 0xFFFF; }

DWORD vector_08() {
  SystemCallRegisters r;
  r.eax = 0x3508;
  system_call(SystemVector::dos, r);
  return (DWORD{r.es} << 16) | r.bx();
}

void set_vector_08(DWORD far_address) { dos_set_vector(0x08, far_address); }

DWORD own_entry() { return dos_far_address_of(dos_timer_entry); }

}  // namespace

// The entry on vector 08h: saves the registers (GS too, which the console loads with the video
// segment), loads DS and ES with the program's segment, switches to a stack of its own (an
// interrupt may come on DOS's stack, and the compiled code takes SS to be DS), calls the
// routine and returns from the interrupt. The routine chains to the system's routine or
// acknowledges the controllers itself.
//
// It can be entered again while it runs. The system's routine that a tick chains to enables
// interrupts (the IBM BIOS's starts with sti and acknowledges the controller only at its end),
// and a tick entered by the control loop's software interrupt has no interrupt in service at
// the controller, so a timer interrupt that fell due during that tick is taken at once, inside
// the chained routine; one that falls due during a long tick is taken between the routine's
// end of interrupt and its iret. Such an entry only counts the interrupt and returns: no port
// transfer, no end of interrupt (the chained routine's own, or the owed tick's, ends it),
// and it leaves the outer entry's saved stack and its private stack alone. When the outer
// tick is over, the routine runs the ticks it owes, as timer ticks, so ticks never overlap
// and each timer interrupt still runs one. The test of the busy flag and its setting are one
// step: every entry runs with interrupts disabled until something it calls enables them.
asm(R"(
  .text
  .globl dos_timer_entry
dos_timer_entry:
  pushal
  pushw %ds
  pushw %es
  pushw %gs
  movw %cs, %ax
  movw %ax, %ds
  cmpb $0, entry_busy
  jne 1f
  movb $1, entry_busy
  movw %ax, %es
  movw %ss, saved_ss
  movl %esp, saved_esp
  movw %ax, %ss
  movl $__irq_stack_top, %esp
  cld
  calll dos_timer_routine
  movw saved_ss, %ss
  movl saved_esp, %esp
  movb $0, entry_busy
  jmp 2f
1:
  incb dos_owed_ticks
2:
  popw %gs
  popw %es
  popw %ds
  popal
  iretw
  .data
  .p2align 2
saved_esp: .long 0
saved_ss: .word 0
entry_busy: .byte 0
  .text
)");

// The routine runs as a hardware interrupt does, inside a section: its own sections do not
// let interrupts in. A tick owed to an interrupt that came meanwhile runs as that timer's
// tick, not as the software interrupt's that may have entered the outer one.
extern "C" void dos_timer_routine() {
  ++open_sections;
  if (dos_current_routine != nullptr) dos_current_routine();
  while (dos_owed_ticks != 0) {
    dos_owed_ticks = static_cast<BYTE>(dos_owed_ticks - 1);
    const bool software = software_interrupt_running;
    software_interrupt_running = false;
    if (dos_current_routine != nullptr) dos_current_routine();
    software_interrupt_running = software;
  }
  --open_sections;
}

interrupt_routine get_timer_vector() {
  const DWORD vector = vector_08();
  if (vector == own_entry()) return dos_current_routine;
  return reinterpret_cast<interrupt_routine>(vector);
}

void set_timer_vector(interrupt_routine routine) {
  if (is_far(routine)) {
    set_vector_08(reinterpret_cast<DWORD>(routine));
    return;
  }
  asm volatile("cli");
  dos_current_routine = routine;
  asm volatile("" : : : "memory");
  if (vector_08() != own_entry()) set_vector_08(own_entry());
  if (open_sections == 0) asm volatile("sti");
}

void call_interrupt_routine(interrupt_routine routine) {
  if (routine == nullptr) return;
  if (!is_far(routine)) {
    routine();
    return;
  }
  // A far call with the flags pushed: the routine returns by iret. The address is read from
  // static data, not from the stack, which the pushed flags move.
  static DWORD target;
  target = reinterpret_cast<DWORD>(routine);
  asm volatile("pushfw\n\tlcallw *%0" : : "m"(target) : "memory", "cc");
}

void software_interrupt_08() {
  const bool outer = software_interrupt_running;
  software_interrupt_running = true;
  SystemCallRegisters r;
  system_call(SystemVector::timer, r);
  software_interrupt_running = outer;
}

bool in_software_interrupt() { return software_interrupt_running; }

[[gnu::noinline]] void interrupts_off() {
  asm volatile("cli" : : : "memory");
  ++open_sections;
}

// Out of line on purpose: the instruction after sti ends the sequence, so an interrupt that
// waited for the section is taken before anything else happens.
[[gnu::noinline]] void interrupts_on() {
  if (open_sections > 0 && --open_sections == 0) asm volatile("sti" : : : "memory");
}
