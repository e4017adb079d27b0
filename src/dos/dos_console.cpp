// The console in text video memory (B800:0000) by the text rules (text/text_screen.h), with
// its cursor and attribute in memory: the status screen's redraw inside the timer interrupt
// touches memory only. The BIOS shows the cursor, from the foreground: where the cursor is
// shown or hidden, and around DOS's own output (dos_output.cpp). Formatted output is in
// console_printf.cpp.
#include <stdarg.h>

#include "dos/dos_console.h"
#include "dos/system_call.h"
#include "dos/video_memory.h"
#include "platform/console.h"
#include "text/screen_print.h"
#include "text/text_screen.h"

namespace {

WORD saved_cursor_shape = 0;
bool cursor_hidden = false;

// Video BIOS function 03h on page 0: the cursor's position (DX) and shape (CX).
SystemCallRegisters bios_cursor_state() {
  SystemCallRegisters r;
  r.eax = 0x0300;
  system_call(SystemVector::video, r);
  return r;
}

void set_cursor_shape(WORD shape) {
  SystemCallRegisters r;
  r.eax = 0x0100;
  r.ecx = shape;
  system_call(SystemVector::video, r);
}

// The console starts where DOS left the cursor.
struct CursorAtStart {
  CursorAtStart() { console_cursor_from_bios(); }
} cursor_at_start;

}  // namespace

ConsoleState console_state{0, 0, text::dos_attribute};

void console_cursor_to_bios() {
  SystemCallRegisters r;
  r.eax = 0x0200;
  r.edx = static_cast<DWORD>((console_state.row << 8) | console_state.column);
  system_call(SystemVector::video, r);
}

void console_cursor_from_bios() {
  const WORD position = bios_cursor_state().dx();
  console_state.column = position & 0xFF;
  console_state.row = position >> 8;
}

void console_clear() {
  reach_video_memory();
  VideoScreen screen;
  text::clear(screen);
}

void console_print_by_text_rules(const char* format, va_list args) {
  reach_video_memory();
  VideoScreen screen;
  va_list row_args;
  va_list whole_args;
  va_copy(row_args, args);
  va_copy(whole_args, args);
  text::print(screen, format, &row_args, whole_args, nullptr);
  va_end(whole_args);
  va_end(row_args);
}

void console_clear_to_eol() {
  reach_video_memory();
  VideoScreen screen;
  text::clear_to_end_of_line(screen);
}

void console_hide_cursor() {
  console_cursor_to_bios();
  if (cursor_hidden) return;
  saved_cursor_shape = bios_cursor_state().cx();
  set_cursor_shape(0x2000);  // bit 5 of the start line: no cursor
  cursor_hidden = true;
}

void console_show_cursor() {
  console_cursor_to_bios();
  if (!cursor_hidden) return;
  set_cursor_shape(saved_cursor_shape);
  cursor_hidden = false;
}
