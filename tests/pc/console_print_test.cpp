// console_printf cell for cell against the library's text put byte by byte as the console
// takes bytes (a model kept here), over the program's formats, row ends, the last row,
// control bytes and the conversions left to the library.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "pc/console_grid.h"
#include "platform/console.h"

namespace {

// The console as a byte sink: glyphs wrap at column 80, and a line feed past the last row
// scrolls; a carriage return goes home, backspace moves back a cell, the bell does nothing.
void model_line_feed(pc::ConsoleGrid& grid) {
  if (++grid.row < pc::console_rows) return;
  std::memmove(&grid.cells[0][0], &grid.cells[1][0], sizeof(pc::Cell) * pc::console_columns * (pc::console_rows - 1));
  for (pc::Cell& cell : grid.cells[pc::console_rows - 1]) cell = pc::Cell{' ', grid.attribute};
  grid.row = pc::console_rows - 1;
}

void model_put(pc::ConsoleGrid& grid, BYTE byte) {
  switch (byte) {
    case '\n': model_line_feed(grid); break;
    case '\r': grid.column = 0; break;
    case '\b':
      if (grid.column > 0) --grid.column;
      break;
    case '\a': break;
    default:
      grid.cells[grid.row][grid.column] = pc::Cell{byte, grid.attribute};
      if (++grid.column == pc::console_columns) {
        grid.column = 0;
        model_line_feed(grid);
      }
  }
}

// A screen that is not blank, so a cell written where none should be shows.
void scribble() {
  pc::console_reset();
  pc::ConsoleGrid& grid = pc::console_grid();
  for (int row = 0; row < pc::console_rows; ++row)
    for (int column = 0; column < pc::console_columns; ++column)
      grid.cells[row][column] =
          pc::Cell{static_cast<BYTE>('A' + (row * 7 + column) % 26), static_cast<BYTE>(row + column)};
}

void expect_same_grid(const pc::ConsoleGrid& expected, const std::string& what) {
  const pc::ConsoleGrid& grid = pc::console_grid();
  ASSERT_EQ(grid.column, expected.column) << what;
  ASSERT_EQ(grid.row, expected.row) << what;
  for (int row = 0; row < pc::console_rows; ++row)
    for (int column = 0; column < pc::console_columns; ++column)
      ASSERT_EQ(grid.cells[row][column], expected.cells[row][column]) << what << " at " << column + 1 << "," << row + 1;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

// Prints at (column, row) in the given colours and compares with the model.
template <typename... Args>
void expect_as_bytes(int column, int row, BYTE attribute, const char* format, Args... args) {
  scribble();
  console_goto(column, row);
  console_foreground(attribute & 0x0F);
  console_background(attribute >> 4);
  pc::ConsoleGrid expected = pc::console_grid();
  char text[512];
  const int length = std::snprintf(text, sizeof text, format, args...);
  ASSERT_GE(length, 0);
  ASSERT_LT(length, static_cast<int>(sizeof text));
  for (int i = 0; i < length; ++i) model_put(expected, static_cast<BYTE>(text[i]));
  console_printf(format, args...);
  expect_same_grid(expected,
                   std::string("\"") + format + "\" at " + std::to_string(column) + "," + std::to_string(row));
}

#pragma GCC diagnostic pop

const int columns[] = {1, 2, 13, 30, 45, 55, 70, 75, 76, 77, 78, 79, 80};
const int rows[] = {1, 3, 24, 25};

TEST(ConsolePrint, TheStatusScreensFieldsEverywhere) {
  const int values[] = {0,    1,     9,     10,     63, 99,  100,  127,     999,
                        1000, 65535, 99999, 100000, -1, -42, -999, INT_MAX, INT_MIN};
  const char* const names[] = {"Arpeggio                ", "Tone Porta. + Vol. Slide", " ", "", "Set Filter",
                               "Fine Volume Slide Down"};
  for (const int row : rows)
    for (const int column : columns) {
      for (const int value : values) {
        expect_as_bytes(column, row, 0x17, "%03d", value);
        expect_as_bytes(column, row, 0x03, "%02d", value);
        expect_as_bytes(column, row, 0x0B, "%1d:", value);
        expect_as_bytes(column, row, 0x03, "%05u", static_cast<unsigned>(value));
        expect_as_bytes(column, row, 0x07, "FX Type 1 Level: %03u", static_cast<unsigned>(value));
      }
      for (const char* name : names) {
        expect_as_bytes(column, row, 0x0F, "%s", name);
        expect_as_bytes(column, row, 0x07, "FX Type 2: %s", name);
        expect_as_bytes(column, row, 0x1F, "%.*s", 20, name);
      }
    }
}

TEST(ConsolePrint, OtherDirectivesAndBytes) {
  for (const int row : rows)
    for (const int column : columns) {
      expect_as_bytes(column, row, 0x4E, "%d samples not loaded! [Press any key to continue]", 3);
      expect_as_bytes(column, row, 0x4E, "Dram Used: %lukB|%ld|%lx|%lX", 4294967296UL, LONG_MIN, ULONG_MAX, 0xABCUL);
      expect_as_bytes(column, row, 0x4E, "%-6x|%8X|%x|%-5d|%-05d|%5s|%-5s|%3c|%-3c|%%|%c", 0xBEEFU, 0U, 0x1FU, -7, 42,
                      "ab", "cd", 'x', 'y', 0);
      expect_as_bytes(column, row, 0x4E, "[%.3s][%5.2s][%.*s][%.*s]", "abcdef", "xyz", -1, "neg", 0, "none");
      // Control bytes from the format, from an argument, and glyphs among them ('\t', '\v', '\f').
      expect_as_bytes(column, row, 0x4E, "ab\ncd\rx\by\az");
      expect_as_bytes(column, row, 0x4E, "%s|%c|%c", "glyphs\t\v\f, then\n a line feed", '\r', '\b');
      for (const char* text : {"carriage\r return", "back\bspace 12345", "the bell\a 123456", "0123456\n 89"})
        expect_as_bytes(column, row, 0x4E, "%s", text);
      expect_as_bytes(column, row, 0x4E, "%s", "\x01\x1b\x7f\xb3\xff high and low glyphs, sixteen+");
      // Conversions the library does, after text already put.
      expect_as_bytes(column, row, 0x4E, "ab%+d|% d|%#x|%5.1f|%hd|%lld|%.3d|%*d|%5%", 5, 5, 255U, 2.25, 70000,
                      1LL << 40, 7, 4, 9);
      expect_as_bytes(column, row, 0x4E, "%81d|%-90s|", 1, "wide");
      const char* volatile nothing = nullptr;
      expect_as_bytes(column, row, 0x4E, "<%s>", nothing);
    }
}

TEST(ConsolePrint, RandomValues) {
  std::mt19937 random(20261223);
  for (int i = 0; i < 3000; ++i) {
    const int column = 1 + static_cast<int>(random() % 80);
    const int row = 1 + static_cast<int>(random() % 25);
    const int value = static_cast<int>(random()) >> (random() % 32);
    const unsigned bits = static_cast<unsigned>(random()) >> (random() % 32);
    const long wide = static_cast<long>((static_cast<unsigned long>(random()) << 32) | random()) >> (random() % 64);
    expect_as_bytes(column, row, static_cast<BYTE>(random() & 0x7F), "%02d %03d %1d:%05u|%x %X|%ld %lu", value, value,
                    value % 10, bits, bits, bits, wide, static_cast<unsigned long>(wide));
  }
}

}  // namespace
