// The console in text video memory, the cursor through the BIOS.
#include <stdarg.h>

#include "dos/dos_services.h"
#include "dos/system_call.h"
#include "platform/console.h"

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

void console_printf(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  const int length = dos_format(text, sizeof text, format, args);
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
