// The text rules cell by cell: glyphs, wrapping, line feed, carriage return, backspace, bell,
// scrolling, clearing, the cursor's moves, the attribute rules, and the BIOS teletype's way of
// keeping attributes.
#include "text/text_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "test_screen.h"

namespace {

using test::TestCell;
using test::TestScreen;

TEST(TextScreen, AttributeRules) {
  EXPECT_EQ(text::with_foreground(0x17, 14), 0x1E);
  EXPECT_EQ(text::with_foreground(0x17, 0x1C), 0x1C);  // only the low four bits of the colour
  EXPECT_EQ(text::with_background(0x0F, 1), 0x1F);
  EXPECT_EQ(text::with_background(0x8F, 9), 0x9F);  // background 1; the blink bit stays
  EXPECT_EQ(text::with_background(0x7E, 0), 0x0E);
}

TEST(TextScreen, GlyphsWrapAtColumn80) {
  TestScreen screen;
  screen.scribble();
  screen.column = 78;
  screen.row = 3;
  screen.attribute = 0x1E;
  text::put_text(screen, "abc", 3);
  EXPECT_EQ(screen.cells[3][78], (TestCell{'a', 0x1E}));
  EXPECT_EQ(screen.cells[3][79], (TestCell{'b', 0x1E}));
  EXPECT_EQ(screen.cells[4][0], (TestCell{'c', 0x1E}));
  EXPECT_EQ(screen.cells[4][1], (TestCell{'f', 0x44}));  // untouched: 'a' + (4 + 1)
  EXPECT_EQ(screen.column, 1);
  EXPECT_EQ(screen.row, 4);
}

TEST(TextScreen, ControlBytes) {
  TestScreen screen;
  screen.column = 5;
  screen.row = 2;
  // "ab" at columns 5-6; the line feed keeps column 7; the carriage return goes to column 0;
  // the bell shows nothing; a backspace at column 0 stays there.
  text::put_text(screen, "ab\nc\r\a\bX\bY", 10);
  EXPECT_EQ(screen.text_at(5, 2, 2), "ab");
  EXPECT_EQ(screen.cells[3][7].character, 'c');
  EXPECT_EQ(screen.cells[3][0].character, 'Y');  // X written, backspace, Y over it
  EXPECT_EQ(screen.text_at(1, 3, 6), "      ");
  EXPECT_EQ(screen.column, 1);
  EXPECT_EQ(screen.row, 3);
  // Bytes below 32 other than the four controls are glyphs.
  text::put_text(screen, "\t\v\f\x01", 4);
  EXPECT_EQ(screen.text_at(1, 3, 4), "\t\v\f\x01");
}

TEST(TextScreen, LineFeedOnTheLastRowScrollsInTheAttribute) {
  TestScreen screen;
  screen.scribble();
  screen.column = 10;
  screen.row = 24;
  screen.attribute = 0x2F;
  text::put_byte(screen, '\n');
  EXPECT_EQ(screen.cells[0][0], (TestCell{'b', 0x41}));   // row 1 moved up to row 0
  EXPECT_EQ(screen.cells[23][3], (TestCell{'b', 0x58}));  // row 24: 'a' + (24 + 3) % 26
  EXPECT_EQ(screen.cells[24][0], (TestCell{' ', 0x2F}));  // the new row
  EXPECT_EQ(screen.cells[24][79], (TestCell{' ', 0x2F}));
  EXPECT_EQ(screen.column, 10);
  EXPECT_EQ(screen.row, 24);
}

TEST(TextScreen, TheLastCellOfTheScreenScrolls) {
  TestScreen screen;
  screen.column = 79;
  screen.row = 24;
  screen.attribute = 0x07;
  text::put_glyph(screen, 'Z');
  EXPECT_EQ(screen.cells[23][79], (TestCell{'Z', 0x07}));
  EXPECT_EQ(screen.cells[24][79], (TestCell{' ', 0x07}));
  EXPECT_EQ(screen.column, 0);
  EXPECT_EQ(screen.row, 24);
}

TEST(TextScreen, TeletypeGlyphsKeepTheCellsAttribute) {
  constexpr auto teletype = text::Glyphs::keep_attribute;
  TestScreen screen;
  screen.scribble();
  screen.column = 79;
  screen.row = 24;
  screen.attribute = 0x1F;  // not used by the teletype
  screen.cells[24][0].attribute = 0x35;
  text::put_byte<teletype>(screen, 'Q');
  // 'Q' kept the attribute of (79, 24); the wrap scrolled, the new row blank in the attribute
  // that was under the cursor at (0, 24).
  EXPECT_EQ(screen.cells[23][79], (TestCell{'Q', 0x58}));
  EXPECT_EQ(screen.cells[23][0], (TestCell{'y', 0x35}));  // row 24's first cell moved up
  EXPECT_EQ(screen.cells[24][0], (TestCell{' ', 0x35}));
  EXPECT_EQ(screen.cells[24][40], (TestCell{' ', 0x35}));
  screen.column = 6;
  screen.cells[24][6].attribute = 0x4C;
  text::put_byte<teletype>(screen, '\n');
  EXPECT_EQ(screen.cells[24][0], (TestCell{' ', 0x4C}));
  EXPECT_EQ(screen.cells[23][6], (TestCell{' ', 0x4C}));
  EXPECT_EQ(screen.column, 6);
}

TEST(TextScreen, StandardOutputStartsNewLinesAndExpandsTabs) {
  TestScreen screen;
  screen.column = 5;
  screen.row = 3;
  screen.attribute = 0x1E;
  text::put_output_text(screen, "ab\tc\n\td", 7);
  // "ab" at 5-6, the tab blanks 7 and goes to 8, "c" at 8; the line feed starts row 4; the tab
  // from column 0 blanks 0-7; "d" at 8.
  EXPECT_EQ(screen.text_at(5, 3, 4), "ab c");
  EXPECT_EQ(screen.cells[3][7], (TestCell{' ', 0x1E}));
  EXPECT_EQ(screen.text_at(0, 4, 9), "        d");
  EXPECT_EQ(screen.cells[4][0], (TestCell{' ', 0x1E}));
  EXPECT_EQ(screen.column, 9);
  EXPECT_EQ(screen.row, 4);
  // A tab in the last column wraps to the next row's start, a multiple of 8.
  screen.column = 79;
  text::put_output_text(screen, "\tx", 2);
  EXPECT_EQ(screen.cells[4][79], (TestCell{' ', 0x1E}));
  EXPECT_EQ(screen.cells[5][0].character, 'x');
}

TEST(TextScreen, ClearToEndOfLineAndClear) {
  TestScreen screen;
  screen.scribble();
  screen.column = 76;
  screen.row = 7;
  screen.attribute = 0x17;
  text::clear_to_end_of_line(screen);
  EXPECT_EQ(screen.cells[7][75], (TestCell{'e', 0x47}));  // 'a' + (7 + 75) % 26
  for (int column = 76; column < 80; ++column) EXPECT_EQ(screen.cells[7][column], (TestCell{' ', 0x17}));
  EXPECT_EQ(screen.cells[8][0], (TestCell{'i', 0x48}));
  EXPECT_EQ(screen.column, 76);
  screen.attribute = 0x71;
  text::clear(screen);
  for (int row = 0; row < text::rows; ++row)
    for (int column = 0; column < text::columns; ++column)
      ASSERT_EQ(screen.cells[row][column], (TestCell{' ', 0x71})) << column << "," << row;
  EXPECT_EQ(screen.column, 0);
  EXPECT_EQ(screen.row, 0);
}

TEST(TextScreen, MoveCursorCountsFromOneAndIgnoresPositionsOffTheScreen) {
  TestScreen screen;
  text::move_cursor(screen, 80, 25);
  EXPECT_EQ(screen.column, 79);
  EXPECT_EQ(screen.row, 24);
  for (const auto& [column, row] : {std::pair{0, 3}, {81, 3}, {5, 0}, {5, 26}, {-1, -1}}) {
    text::move_cursor(screen, column, row);
    EXPECT_EQ(screen.column, 79);
    EXPECT_EQ(screen.row, 24);
  }
  text::move_cursor(screen, 1, 1);
  EXPECT_EQ(screen.column, 0);
  EXPECT_EQ(screen.row, 0);
}

}  // namespace
