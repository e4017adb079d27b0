// The DOS platform layer: ports by in/out, vector 08h through DOS with an assembly entry of
// its own, the console in text video memory with the cursor through the BIOS, the keyboard
// through the BIOS, standard output through DOS.
#include <stdarg.h>

#include "dos/dos_services.h"
#include "dos/system_call.h"
#include "platform/console.h"
#include "platform/interrupt_state.h"
#include "platform/interrupts.h"
#include "platform/keyboard.h"
#include "platform/port_io.h"
#include "platform/std_output.h"
#include "platform/text_format.h"

// --- DOS ---

void dos_exit(int status) {
  SystemCallRegisters r;
  r.eax = 0x4C00 | (status & 0xFF);
  system_call(SystemVector::dos, r);
  for (;;) {
  }
}

void dos_shrink_to(DWORD image_end) {
  SystemCallRegisters r;
  r.eax = 0x4A00;
  r.ebx = (image_end + 15) >> 4;
  r.es = program_segment();
  system_call(SystemVector::dos, r);
}

namespace {

// A vector set to a far address (segment in the upper 16 bits), through DOS.
void set_vector(BYTE vector, DWORD far_address) {
  SystemCallRegisters r;
  r.eax = DWORD{0x2500} | vector;
  r.edx = far_address & 0xFFFF;
  r.ds = static_cast<WORD>(far_address >> 16);
  system_call(SystemVector::dos, r);
}

// The far address of an entry of the program's own.
DWORD far_address_of(void (*entry)()) {
  return (DWORD{program_segment()} << 16) | static_cast<WORD>(reinterpret_cast<DWORD>(entry));
}

}  // namespace

// Ctrl-C and Ctrl-Break reach DOS's vector 23h, whose default ends the program: with the timer
// and the card set up that would leave vector 08h pointing into freed memory. The program's
// own handler returns at once; DOS puts the old vector back when the program ends.
asm(R"(
  .text
dos_break_entry:
  iretw
)");
extern "C" void dos_break_entry();

void dos_ignore_break() { set_vector(0x23, far_address_of(dos_break_entry)); }

void dos_write(WORD handle, const char* text, WORD bytes) {
  SystemCallRegisters r;
  r.eax = 0x4000;
  r.ebx = handle;
  r.ecx = bytes;
  r.edx = reinterpret_cast<DWORD>(text);
  system_call(SystemVector::dos, r);
}

// --- Ports ---
// Out of line on purpose: one transfer per call, each ending its instruction sequence.

[[gnu::noinline]] WORD port_in16(WORD port) {
  WORD value = 0;
  asm volatile("inw %w1, %w0" : "=a"(value) : "Nd"(port));
  return value;
}

[[gnu::noinline]] void port_out16(WORD port, WORD value) { asm volatile("outw %w0, %w1" : : "a"(value), "Nd"(port)); }

[[gnu::noinline]] void port_out8(WORD port, BYTE value) { asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port)); }

// --- Interrupts ---
// A routine of the program is a near address (below 64 KB); a routine found on vector 08h that
// is not the program's own entry is kept as a far address, segment in the upper 16 bits.

extern "C" {
void dos_timer_entry();    // the assembly entry on vector 08h
void dos_timer_routine();  // what it calls, on the private stack
interrupt_routine dos_current_routine = nullptr;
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

void set_vector_08(DWORD far_address) { set_vector(0x08, far_address); }

DWORD own_entry() { return far_address_of(dos_timer_entry); }

}  // namespace

// The entry on vector 08h: saves the registers, loads DS and ES with the program's segment,
// switches to a stack of its own (an interrupt may come on DOS's stack, and the compiled code
// takes SS to be DS), calls the routine and returns from the interrupt. The routine chains to
// the system's routine or acknowledges the controllers itself.
asm(R"(
  .text
  .globl dos_timer_entry
dos_timer_entry:
  pushal
  pushw %ds
  pushw %es
  movw %cs, %ax
  movw %ax, %ds
  movw %ax, %es
  movw %ss, saved_ss
  movl %esp, saved_esp
  movw %ax, %ss
  movl $__irq_stack_top, %esp
  cld
  calll dos_timer_routine
  movw saved_ss, %ss
  movl saved_esp, %esp
  popw %es
  popw %ds
  popal
  iretw
  .data
  .p2align 2
saved_esp: .long 0
saved_ss: .word 0
  .text
)");

// The routine runs as a hardware interrupt does, inside a section: its own sections do not
// let interrupts in.
extern "C" void dos_timer_routine() {
  ++open_sections;
  if (dos_current_routine != nullptr) dos_current_routine();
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

// --- Console ---

namespace {

constexpr int columns = 80;
constexpr int rows = 25;
constexpr WORD video_segment = 0xB800;

BYTE attribute = 0x07;
WORD saved_cursor_shape = 0;
bool cursor_hidden = false;

void put_cell(int column, int row, BYTE character, BYTE cell_attribute) {
  const auto offset = static_cast<WORD>((row * columns + column) * 2);
  const auto cell = static_cast<WORD>(character | (cell_attribute << 8));
  asm volatile("pushw %%gs\n\tmovw %w0, %%gs\n\tmovw %w1, %%gs:(%w2)\n\tpopw %%gs"
               :
               : "r"(video_segment), "r"(cell), "b"(offset)
               : "memory");
}

WORD get_cell(int column, int row) {
  const auto offset = static_cast<WORD>((row * columns + column) * 2);
  WORD cell = 0;
  asm volatile("pushw %%gs\n\tmovw %w1, %%gs\n\tmovw %%gs:(%w2), %w0\n\tpopw %%gs"
               : "=r"(cell)
               : "r"(video_segment), "b"(offset)
               : "memory");
  return cell;
}

struct Cursor {
  int column;  // from 0
  int row;
};

// Video BIOS function 03h on page 0: the cursor's position (DX) and shape (CX).
SystemCallRegisters bios_cursor_state() {
  SystemCallRegisters r;
  r.eax = 0x0300;
  system_call(SystemVector::video, r);
  return r;
}

Cursor bios_cursor() {
  const SystemCallRegisters r = bios_cursor_state();
  return Cursor{r.dx() & 0xFF, r.dx() >> 8};
}

WORD bios_cursor_shape() { return bios_cursor_state().cx(); }

void set_bios_cursor(Cursor cursor) {
  SystemCallRegisters r;
  r.eax = 0x0200;
  r.edx = static_cast<DWORD>((cursor.row << 8) | cursor.column);
  system_call(SystemVector::video, r);
}

void set_cursor_shape(WORD shape) {
  SystemCallRegisters r;
  r.eax = 0x0100;
  r.ecx = shape;
  system_call(SystemVector::video, r);
}

void blank_row(int row) {
  for (int column = 0; column < columns; ++column) put_cell(column, row, ' ', attribute);
}

void scroll_up() {
  for (int row = 1; row < rows; ++row)
    for (int column = 0; column < columns; ++column) {
      const WORD cell = get_cell(column, row);
      put_cell(column, row - 1, static_cast<BYTE>(cell & 0xFF), static_cast<BYTE>(cell >> 8));
    }
  blank_row(rows - 1);
}

void line_feed(Cursor& cursor) {
  if (++cursor.row == rows) {
    scroll_up();
    cursor.row = rows - 1;
  }
}

// Direct console output, as the text services do it: a line feed moves down a row and keeps
// the column, a carriage return goes to column 1, backspace moves back a cell, the bell
// sounds nothing; every other byte is a glyph, wrapping at column 80.
void put_console_byte(Cursor& cursor, BYTE character) {
  switch (character) {
    case '\n': line_feed(cursor); break;
    case '\r': cursor.column = 0; break;
    case '\b':
      if (cursor.column > 0) --cursor.column;
      break;
    case '\a': break;
    default:
      put_cell(cursor.column, cursor.row, character, attribute);
      if (++cursor.column == columns) {
        cursor.column = 0;
        line_feed(cursor);
      }
      break;
  }
}

}  // namespace

void console_clear() {
  for (int row = 0; row < rows; ++row) blank_row(row);
  set_bios_cursor(Cursor{0, 0});
}

void console_goto(int column, int row) {
  if (column < 1 || column > columns || row < 1 || row > rows) return;
  set_bios_cursor(Cursor{column - 1, row - 1});
}

int console_column() { return bios_cursor().column + 1; }
int console_row() { return bios_cursor().row + 1; }

void console_foreground(int colour) { attribute = static_cast<BYTE>((attribute & 0xF0) | (colour & 0x0F)); }

void console_background(int colour) { attribute = static_cast<BYTE>((attribute & 0x8F) | ((colour & 0x07) << 4)); }

namespace {

// Formats into `text`, cut to what it holds; returns the length written.
[[gnu::format(printf, 3, 0)]] int format_clipped(char* text, int size, const char* format, va_list args) {
  const int length = pc::format_text(text, static_cast<unsigned>(size), format, args);
  if (length < 0) return 0;
  return length >= size ? size - 1 : length;
}

}  // namespace

void console_printf(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  const int length = format_clipped(text, sizeof text, format, args);
  va_end(args);
  Cursor cursor = bios_cursor();
  for (int i = 0; i < length; ++i) put_console_byte(cursor, static_cast<BYTE>(text[i]));
  set_bios_cursor(cursor);
}

void console_clear_to_eol() {
  const Cursor cursor = bios_cursor();
  for (int column = cursor.column; column < columns; ++column) put_cell(column, cursor.row, ' ', attribute);
}

void console_hide_cursor() {
  if (cursor_hidden) return;
  saved_cursor_shape = bios_cursor_shape();
  set_cursor_shape(0x2000);  // bit 5 of the start line: no cursor
  cursor_hidden = true;
}

void console_show_cursor() {
  if (!cursor_hidden) return;
  set_cursor_shape(saved_cursor_shape);
  cursor_hidden = false;
}

// --- Keyboard ---
// The BIOS gives a key as scan code and character; a function or cursor key has character 0
// (or 0xE0 on the extended keyboard) and arrives here as 0, then its scan code.

namespace {
int pending_scan = -1;
}

bool key_waiting() {
  if (pending_scan >= 0) return true;
  SystemCallRegisters r;
  r.eax = 0x0100;
  system_call(SystemVector::keyboard, r);
  return !r.zero();
}

int key_read() {
  if (pending_scan >= 0) {
    const int scan = pending_scan;
    pending_scan = -1;
    return scan;
  }
  SystemCallRegisters r;
  r.eax = 0x0000;
  system_call(SystemVector::keyboard, r);
  const int character = r.ax() & 0xFF;
  const int scan = r.ax() >> 8;
  if (character == 0 || character == 0xE0) {
    pending_scan = scan;
    return 0;
  }
  return character;
}

// --- Standard output ---
// Through DOS, with each line feed written as carriage return and line feed, as DOS text
// output has it.

void out_printf(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  const int length = format_clipped(text, sizeof text, format, args);
  va_end(args);
  int from = 0;
  for (int i = 0; i < length; ++i) {
    if (text[i] != '\n') continue;
    dos_write(1, text + from, static_cast<WORD>(i - from));
    dos_write(1, "\r\n", 2);
    from = i + 1;
  }
  if (from < length) dos_write(1, text + from, static_cast<WORD>(length - from));
}
