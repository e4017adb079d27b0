// The console as text-mode video memory: cells written at the cursor in the current
// attribute, wrapping at column 80 and scrolling when a write goes past the last cell.
#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/console_grid.h"
#include "platform/text_format.h"

namespace pc {
namespace {

ConsoleGrid grid;

void blank_row(int row) {
  for (Cell& cell : grid.cells[row]) cell = Cell{' ', grid.attribute};
}

void scroll_up() {
  std::memmove(&grid.cells[0][0], &grid.cells[1][0], sizeof(Cell) * console_columns * (console_rows - 1));
  blank_row(console_rows - 1);
}

void line_feed() {
  if (++grid.row == console_rows) {
    scroll_up();
    grid.row = console_rows - 1;
  }
}

void put_glyph(BYTE character) {
  grid.cells[grid.row][grid.column] = Cell{character, grid.attribute};
  if (++grid.column == console_columns) {
    grid.column = 0;
    line_feed();
  }
}

// Direct console output: a line feed moves down a row and keeps the column, a carriage
// return goes to column 1, backspace moves back a cell, the bell sounds nothing; every other
// byte is a glyph.
void put_console_byte(BYTE character) {
  switch (character) {
    case '\n': line_feed(); break;
    case '\r': grid.column = 0; break;
    case '\b':
      if (grid.column > 0) --grid.column;
      break;
    case '\a': break;
    default: put_glyph(character); break;
  }
}

bool is_glyph(BYTE character) { return character != '\n' && character != '\r' && character != '\b' && character != '\a'; }

// The same as putting the bytes one by one: glyphs that stop short of the row's last cell go
// straight into the row; everything else takes the byte-by-byte path.
void put_console_text(const char* text, std::size_t length) {
  std::size_t i = 0;
  while (i < length) {
    Cell* const row = grid.cells[grid.row];
    const BYTE attribute = grid.attribute;
    int column = grid.column;
    while (i < length && column < console_columns - 1 && is_glyph(static_cast<BYTE>(text[i])))
      row[column++] = Cell{static_cast<BYTE>(text[i++]), attribute};
    grid.column = column;
    if (i < length) put_console_byte(static_cast<BYTE>(text[i++]));
  }
}

}  // namespace

ConsoleGrid& console_grid() { return grid; }

void console_reset() { grid = ConsoleGrid{}; }

void console_write_stdout(const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    const auto character = static_cast<BYTE>(text[i]);
    switch (character) {
      case '\n':
        grid.column = 0;
        line_feed();
        break;
      case '\t':
        do put_glyph(' ');
        while (grid.column % 8 != 0);
        break;
      default: put_console_byte(character); break;
    }
  }
}

Cell console_cell(int column, int row) {
  if (column < 1 || column > console_columns || row < 1 || row > console_rows) return Cell{};
  return grid.cells[row - 1][column - 1];
}

std::string console_text(int column, int row, int length) {
  std::string text;
  for (int i = 0; i < length; ++i) text.push_back(static_cast<char>(console_cell(column + i, row).character));
  return text;
}

std::string console_row_text(int row) {
  std::string text = console_text(1, row, console_columns);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace pc

void console_clear() {
  for (int row = 0; row < pc::console_rows; ++row) pc::blank_row(row);
  pc::grid.column = 0;
  pc::grid.row = 0;
}

void console_goto(int column, int row) {
  // Positions off the screen are ignored, as the text services ignore them.
  if (column < 1 || column > pc::console_columns || row < 1 || row > pc::console_rows) return;
  pc::grid.column = column - 1;
  pc::grid.row = row - 1;
}

int console_column() { return pc::grid.column + 1; }
int console_row() { return pc::grid.row + 1; }

void console_foreground(int colour) {
  pc::grid.attribute = static_cast<BYTE>((pc::grid.attribute & 0xF0) | (colour & 0x0F));
}

void console_background(int colour) {
  pc::grid.attribute = static_cast<BYTE>((pc::grid.attribute & 0x8F) | ((colour & 0x07) << 4));
}

void console_printf(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  const int needed = pc::format_text(text, sizeof text, format, args);
  va_end(args);
  if (needed < 0) return;
  const std::size_t length = static_cast<std::size_t>(needed) < sizeof text ? static_cast<std::size_t>(needed) : sizeof text - 1;
  pc::put_console_text(text, length);
}

void console_clear_to_eol() {
  for (int column = pc::grid.column; column < pc::console_columns; ++column)
    pc::grid.cells[pc::grid.row][column] = pc::Cell{' ', pc::grid.attribute};
}

void console_hide_cursor() { pc::grid.cursor_visible = false; }
void console_show_cursor() { pc::grid.cursor_visible = true; }
