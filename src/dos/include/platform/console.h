#pragma once
// The console's text screen on DOS: 80x25 cells in text video memory, with a cursor and an
// attribute that the console keeps in memory. Moving the cursor and setting the colours are
// stores into that state, inline, so the status screen's fields cost no call for them. Same
// interface as the other builds. Positions are (column, row) from 1.
#include "platform/types.h"

// The cursor, counted from 0, and the attribute the next glyphs are written in (background in
// bits 4-6, foreground in bits 0-3); the console's routines (dos_console.cpp) keep them.
struct ConsoleState {
  int column;
  int row;
  BYTE attribute;
};
extern ConsoleState console_state;

// A position off the 80x25 screen is ignored, as the text services ignore it.
[[gnu::always_inline]] inline void console_goto(int column, int row) {
  if (column < 1 || column > 80 || row < 1 || row > 25) return;
  console_state.column = column - 1;
  console_state.row = row - 1;
}
[[gnu::always_inline]] inline int console_column() { return console_state.column + 1; }
[[gnu::always_inline]] inline int console_row() { return console_state.row + 1; }

[[gnu::always_inline]] inline void console_foreground(int colour) {  // 0-15
  console_state.attribute = static_cast<BYTE>((console_state.attribute & 0xF0) | (colour & 0x0F));
}
[[gnu::always_inline]] inline void console_background(int colour) {  // 0-7
  console_state.attribute = static_cast<BYTE>((console_state.attribute & 0x8F) | ((colour & 0x07) << 4));
}

void console_clear();
// Its entry is in assembly (dos/console_printf.cpp).
void console_printf(const char* format, ...) __asm__("dos_console_printf") __attribute__((format(printf, 1, 2)));
void console_clear_to_eol();
void console_hide_cursor();
void console_show_cursor();
