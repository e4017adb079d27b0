// The console as text-mode video memory: the text rules (text/text_screen.h) on the console
// grid, formatted output at the cursor by the text formatter (the C library's for any
// conversion the program does not print).
#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "pc/console_grid.h"
#include "text/screen_print.h"
#include "text/text_screen.h"

namespace pc {
namespace {

// Keeps the text screen as one grid in memory, which the console operations and the test helpers
// share; nothing here draws to a terminal. A write starts at the cursor and in the attribute that
// earlier calls left in the grid. The console operations count columns and rows from 1, the grid
// from 0.
ConsoleGrid grid;

}  // namespace

void ConsoleGrid::scroll_up(BYTE blank_attribute) {
  // The two ranges share 23 rows, which memmove allows and memcpy does not.
  std::memmove(&cells[0][0], &cells[1][0], sizeof(Cell) * console_columns * (console_rows - 1));
  fill(0, console_rows - 1, console_columns, text::blank, blank_attribute);
}

ConsoleGrid& console_grid() { return grid; }

// Assigned in place, so references from console_grid() stay valid.
void console_reset() { grid = ConsoleGrid{}; }

void console_write_stdout(const char* text, std::size_t length) {
  text::put_output_text(grid, text, static_cast<int>(length));
}

Cell console_cell(int column, int row) {
  // A position off the grid reads as a blank in attribute 7, so console_text past column 80 yields
  // spaces.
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
  // For a blank row the search gives npos, and npos + 1 wraps to 0, so everything is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace pc

void console_clear() { text::clear(pc::grid); }

void console_goto(int column, int row) { text::move_cursor(pc::grid, column, row); }

int console_column() { return pc::grid.column + 1; }
int console_row() { return pc::grid.row + 1; }

void console_foreground(int colour) { pc::grid.attribute = text::with_foreground(pc::grid.attribute, colour); }

void console_background(int colour) { pc::grid.attribute = text::with_background(pc::grid.attribute, colour); }

void console_printf(const char* format, ...) {
  va_list row_args;
  // A second list, since row_args goes by pointer and may be advanced; this one still stands at
  // the first argument.
  va_list whole_args;
  va_start(row_args, format);
  va_start(whole_args, format);
  text::print(pc::grid, format, &row_args, whole_args, std::vsnprintf);
  va_end(whole_args);
  va_end(row_args);
}

void console_clear_to_eol() { text::clear_to_end_of_line(pc::grid); }

void console_hide_cursor() { pc::grid.cursor_visible = false; }
void console_show_cursor() { pc::grid.cursor_visible = true; }
