#pragma once
// The rules of an 80x25 text screen as video memory and the BIOS keep it, in one place for
// every console the project has: the DOS console in video memory, the emulated PC's console
// grid, and DOS's own output at the BIOS cursor in the DOS harness. The cells are the caller's;
// a screen is any type with
//   int column, row;  the cursor, counted from 0
//   BYTE attribute;   what glyphs are written in: background in bits 4-6, foreground in 0-3
//   void put(int column, int row, BYTE character, BYTE attribute);
//   void fill(int column, int row, int count, BYTE character, BYTE attribute);  along one row
//   void scroll_up(BYTE attribute);  rows 2-25 up a row, the last row blank in `attribute`
// and, for glyphs that keep the cell's attribute (the BIOS teletype's),
//   BYTE attribute_at(int column, int row);
//   void put_character(int column, int row, BYTE character);
// Only what a routine uses has to be there. Freestanding: no library, no memory taken.
#include "platform/types.h"

namespace text {

inline constexpr int columns = 80;
inline constexpr int rows = 25;
inline constexpr BYTE blank = ' ';
inline constexpr BYTE dos_attribute = 0x07;  // light grey on black, as DOS leaves the screen

// The attribute with another foreground (0-15) or background (0-7); the other bits are kept.
constexpr BYTE with_foreground(BYTE attribute, int colour) {
  return static_cast<BYTE>((attribute & 0xF0) | (colour & 0x0F));
}
constexpr BYTE with_background(BYTE attribute, int colour) {
  return static_cast<BYTE>((attribute & 0x8F) | ((colour & 0x07) << 4));
}

// The bytes that console output takes as controls; every other byte is a glyph.
constexpr bool is_control(BYTE character) {
  return character == '\a' || character == '\b' || character == '\n' || character == '\r';
}

// How glyphs take their attribute. The console writes them in the screen's attribute and
// blanks a row scrolled in with it; the BIOS teletype writes the character alone, keeping the
// cell's attribute, and blanks a row scrolled in with the attribute under the cursor.
enum class Glyphs { in_attribute, keep_attribute };

// Down a row, the column kept; from the last row the screen scrolls up instead.
template <Glyphs glyphs = Glyphs::in_attribute, typename Screen>
void line_feed(Screen& screen) {
  if (screen.row < rows - 1) {
    ++screen.row;
    return;
  }
  if constexpr (glyphs == Glyphs::in_attribute)
    screen.scroll_up(screen.attribute);
  else
    screen.scroll_up(screen.attribute_at(screen.column, screen.row));
}

// A glyph at the cursor; past the last column the cursor goes to the start of the next row.
template <Glyphs glyphs = Glyphs::in_attribute, typename Screen>
void put_glyph(Screen& screen, BYTE character) {
  if constexpr (glyphs == Glyphs::in_attribute)
    screen.put(screen.column, screen.row, character, screen.attribute);
  else
    screen.put_character(screen.column, screen.row, character);
  if (++screen.column == columns) {
    screen.column = 0;
    line_feed<glyphs>(screen);
  }
}

// One byte of console output: a line feed moves down a row and keeps the column, a carriage
// return goes to column 1, backspace moves back a cell (not past column 1), the bell shows
// nothing; every other byte is a glyph.
template <Glyphs glyphs = Glyphs::in_attribute, typename Screen>
void put_byte(Screen& screen, BYTE character) {
  switch (character) {
    case '\n': line_feed<glyphs>(screen); break;
    case '\r': screen.column = 0; break;
    case '\b':
      if (screen.column > 0) --screen.column;
      break;
    case '\a': break;
    default: put_glyph<glyphs>(screen, character); break;
  }
}

template <Glyphs glyphs = Glyphs::in_attribute, typename Screen>
void put_text(Screen& screen, const char* text, int length) {
  for (int i = 0; i < length; ++i) put_byte<glyphs>(screen, static_cast<BYTE>(text[i]));
}

// Standard output as DOS writes it to the screen: a line feed starts a new line (carriage
// return and line feed), a tab writes blanks up to the next column that is a multiple of 8.
template <typename Screen>
void put_output_text(Screen& screen, const char* text, int length) {
  for (int i = 0; i < length; ++i) {
    const auto character = static_cast<BYTE>(text[i]);
    if (character == '\n') {
      screen.column = 0;
      line_feed(screen);
    } else if (character == '\t') {
      do put_glyph(screen, blank);
      while (screen.column % 8 != 0);
    } else {
      put_byte(screen, character);
    }
  }
}

// Blanks from the cursor to the end of its row in the attribute; the cursor stays.
template <typename Screen>
void clear_to_end_of_line(Screen& screen) {
  screen.fill(screen.column, screen.row, columns - screen.column, blank, screen.attribute);
}

// Every cell blank in the attribute, the cursor at the top left.
template <typename Screen>
void clear(Screen& screen) {
  for (int row = 0; row < rows; ++row) screen.fill(0, row, columns, blank, screen.attribute);
  screen.column = 0;
  screen.row = 0;
}

// The cursor to (column, row), counted from 1; a position off the screen is ignored, as the
// text services ignore it.
template <typename Screen>
void move_cursor(Screen& screen, int column, int row) {
  if (column < 1 || column > columns || row < 1 || row > rows) return;
  screen.column = column - 1;
  screen.row = row - 1;
}

}  // namespace text
