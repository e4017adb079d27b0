#pragma once
// The console's cells as video memory holds them, for the terminal presenter and for tests.
// 80x25 cells of character byte and attribute (background in bits 4-6, foreground in bits
// 0-3), a cursor counted from 0 inside, the attribute the next write uses, and the cursor's
// visibility. It starts as DOS leaves the screen: blank cells in attribute 7, cursor at the
// top left. It is a screen for the text rules (text/text_screen.h), which the console follows.
#include <cstddef>
#include <string>

#include "platform/types.h"
#include "text/text_screen.h"

namespace pc {

inline constexpr int console_columns = text::columns;
inline constexpr int console_rows = text::rows;
inline constexpr BYTE dos_attribute = text::dos_attribute;

struct Cell {
  BYTE character = ' ';
  BYTE attribute = dos_attribute;
  bool operator==(const Cell&) const = default;
};

struct ConsoleGrid {
  Cell cells[console_rows][console_columns];
  int column = 0;  // 0-79
  int row = 0;     // 0-24
  BYTE attribute = dos_attribute;
  bool cursor_visible = true;

  // The cells as the text rules reach them.
  void put(int at_column, int at_row, BYTE character, BYTE cell_attribute) {
    cells[at_row][at_column] = Cell{character, cell_attribute};
  }
  void fill(int at_column, int at_row, int count, BYTE character, BYTE cell_attribute);
  int put_glyphs(int at_column, int at_row, const char* text, int count, BYTE cell_attribute);
  void scroll_up(BYTE blank_attribute);
};

// The one grid of the machine.
ConsoleGrid& console_grid();

// Back to the screen DOS leaves (a new machine, or a fresh test).
void console_reset();

// Writes text at the cursor as standard output does on DOS: a line feed starts a new line
// (carriage return and line feed), text past column 80 wraps, and a write beyond the last
// row scrolls.
void console_write_stdout(const char* text, std::size_t length);

// Test helpers. Positions count from 1, as the console's own operations do.
Cell console_cell(int column, int row);
// The characters of `length` cells from (column, row) along the row.
std::string console_text(int column, int row, int length);
// One whole row, trailing blanks dropped.
std::string console_row_text(int row);

}  // namespace pc
