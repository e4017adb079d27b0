// Formatted output at the cursor, cell by cell: text that stays in its row, text that reaches
// the row's last cell, wraps or scrolls, control bytes among glyphs, and conversions the
// formatter leaves to another.
#include "text/screen_print.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "test_screen.h"

namespace {

using test::TestCell;
using test::TestScreen;

[[gnu::format(printf, 3, 4)]] void print(TestScreen& screen, text::OtherFormatter other, const char* format, ...) {
  va_list row_args;
  va_list whole_args;
  va_start(row_args, format);
  va_start(whole_args, format);
  text::print(screen, format, &row_args, whole_args, other);
  va_end(whole_args);
  va_end(row_args);
}

TEST(ScreenPrint, FieldsInTheRowTakeTheAttributeAndMoveTheCursor) {
  TestScreen screen;
  screen.scribble();
  screen.column = 12;
  screen.row = 24;
  screen.attribute = 0x17;
  print(screen, nullptr, "%03d|%-4s|%5u|%x%%", -7, "ab", 65535U, 0xBEEFU);
  const std::string expected = "-07|ab  |65535|beef%";
  EXPECT_EQ(screen.text_at(12, 24, static_cast<int>(expected.size())), expected);
  for (int i = 0; i < static_cast<int>(expected.size()); ++i) EXPECT_EQ(screen.cells[24][12 + i].attribute, 0x17);
  EXPECT_EQ(screen.cells[24][11], (TestCell{'j', 0x58}));  // before: 'a' + (24 + 11) % 26
  EXPECT_EQ(screen.cells[24][32], (TestCell{'e', 0x58}));  // after: 'a' + (24 + 32) % 26
  EXPECT_EQ(screen.column, 32);
  EXPECT_EQ(screen.row, 24);
}

TEST(ScreenPrint, TextReachingTheRowsLastCellWrapsAndScrolls) {
  TestScreen screen;
  screen.scribble();
  screen.column = 76;
  screen.row = 24;
  screen.attribute = 0x1F;
  // Four glyphs fill columns 76-79 and move the cursor on: the screen scrolls a row.
  print(screen, nullptr, "%s", "WXYZ");
  EXPECT_EQ(screen.text_at(76, 23, 4), "WXYZ");
  EXPECT_EQ(screen.cells[23][75], (TestCell{'v', 0x58}));  // row 24's column 75, moved up
  EXPECT_EQ(screen.cells[24][0], (TestCell{' ', 0x1F}));
  EXPECT_EQ(screen.column, 0);
  EXPECT_EQ(screen.row, 24);
  // Three stop short of the last cell: no scroll.
  screen.column = 76;
  print(screen, nullptr, "%03u", 5U);
  EXPECT_EQ(screen.text_at(76, 24, 3), "005");
  EXPECT_EQ(screen.cells[23][76].character, 'W');
  EXPECT_EQ(screen.column, 79);
  EXPECT_EQ(screen.row, 24);
}

TEST(ScreenPrint, ControlBytesFromTheFormatAndFromArguments) {
  TestScreen screen;
  screen.column = 3;
  screen.row = 2;
  screen.attribute = 0x0E;
  // "12" at 3-4; the line feed keeps column 5 on row 3; "ab" at 5-6, the carriage return, 'c'
  // at 0, the backspace back to 0, 'd' over it.
  print(screen, nullptr, "%d\n%s%c", 12, "ab\rc\b", 'd');
  EXPECT_EQ(screen.text_at(3, 2, 2), "12");
  EXPECT_EQ(screen.text_at(0, 3, 7), "d    ab");
  EXPECT_EQ(screen.cells[3][0].attribute, 0x0E);
  EXPECT_EQ(screen.column, 1);
  EXPECT_EQ(screen.row, 3);
  // A NUL from %c is a glyph too.
  print(screen, nullptr, "<%c>", 0);
  EXPECT_EQ(screen.text_at(1, 3, 3), std::string("<\0>", 3));
}

TEST(ScreenPrint, AnotherConversionGoesToTheOtherFormatterOrEndsTheText) {
  TestScreen screen;
  screen.column = 0;
  screen.row = 5;
  print(screen, nullptr, "ab%5.1fcd", 2.25);
  EXPECT_EQ(screen.text_at(0, 5, 6), "ab    ");
  EXPECT_EQ(screen.column, 2);
  screen.column = 0;
  screen.row = 6;
  print(screen, std::vsnprintf, "ab%5.1fcd", 2.25);
  EXPECT_EQ(screen.text_at(0, 6, 9), "ab  2.2cd");
  EXPECT_EQ(screen.column, 9);
}

TEST(ScreenPrint, TextLongerThanTheBufferIsCut) {
  TestScreen screen;
  screen.row = 10;
  const std::string long_text(600, 'q');
  print(screen, nullptr, "%s!", long_text.c_str());
  // 511 bytes from (0, 10): six rows of 80, then 31 on row 16.
  EXPECT_EQ(screen.text_at(0, 15, 80), std::string(80, 'q'));
  EXPECT_EQ(screen.text_at(0, 16, 32), std::string(31, 'q') + " ");
  EXPECT_EQ(screen.column, 31);
  EXPECT_EQ(screen.row, 16);
}

}  // namespace
