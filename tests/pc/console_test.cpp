// The console grid: the screen DOS leaves, cursor moves, colours, output at the cursor with
// wrapping and scrolling, clearing, and standard output into the grid.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "pc/console_grid.h"
#include "pc/terminal_session.h"
#include "platform/console.h"
#include "platform/std_output.h"

namespace {

// Drives the console calls and checks what they leave in the one grid that every test shares, so
// the reset in SetUp has to run first or text, colours and cursor would leak from test to test.
// Positions count from 1, column before row. Text reaches the grid by two paths that treat a line
// feed differently: console_printf moves down in the same column, while console_write_stdout also
// returns to column 1.
class Console : public ::testing::Test {
 protected:
  void SetUp() override { pc::console_reset(); }
};

TEST_F(Console, StartsAsDosLeavesTheScreen) {
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) ASSERT_EQ(pc::console_cell(column, row), (pc::Cell{' ', 0x07}));
  EXPECT_EQ(console_column(), 1);
  EXPECT_EQ(console_row(), 1);
  EXPECT_EQ(pc::console_grid().attribute, 0x07);
  EXPECT_TRUE(pc::console_grid().cursor_visible);
}

TEST_F(Console, GotoAndReadTheCursor) {
  console_goto(80, 25);
  EXPECT_EQ(console_column(), 80);
  EXPECT_EQ(console_row(), 25);
  // One bad coordinate drops the whole move: column 5 is valid, but row 26 leaves the column at 80
  // too.
  console_goto(0, 3);  // off the screen: ignored
  console_goto(81, 3);
  console_goto(5, 26);
  EXPECT_EQ(console_column(), 80);
  EXPECT_EQ(console_row(), 25);
}

TEST_F(Console, ColoursMakeTheAttribute) {
  console_foreground(14);
  console_background(1);
  EXPECT_EQ(pc::console_grid().attribute, 0x1E);
  // Each colour call replaces its own four bits, background high and foreground low: 0x1E becomes
  // 0x7E, then foreground 3 gives 0x73.
  console_background(7);
  EXPECT_EQ(pc::console_grid().attribute, 0x7E);
  console_foreground(3);
  EXPECT_EQ(pc::console_grid().attribute, 0x73);
}

TEST_F(Console, PrintfWritesAtTheCursorAndWraps) {
  console_goto(78, 4);
  console_foreground(15);
  console_background(4);
  // Five glyphs, "ab007", from column 78: three fill the row to column 80 and "07" lands on row 5,
  // leaving the cursor in column 3.
  console_printf("%s%03d", "ab", 7);
  EXPECT_EQ(pc::console_text(78, 4, 3), "ab0");
  EXPECT_EQ(pc::console_text(1, 5, 2), "07");
  EXPECT_EQ(pc::console_cell(1, 5).attribute, 0x4F);
  EXPECT_EQ(console_column(), 3);
  EXPECT_EQ(console_row(), 5);
}

TEST_F(Console, LineFeedKeepsTheColumnCarriageReturnGoesHome) {
  console_goto(3, 2);
  // After "ab" the cursor is in column 5, so "cd" takes columns 5 and 6 a row lower before the
  // carriage return puts x in column 1.
  console_printf("ab\ncd\rx");
  EXPECT_EQ(pc::console_text(3, 2, 2), "ab");
  EXPECT_EQ(pc::console_text(1, 3, 7), "x   cd ");
}

TEST_F(Console, BytesBelow32AreGlyphs) {
  console_printf("\x01\x1b\x7f");
  EXPECT_EQ(pc::console_text(1, 1, 3), "\x01\x1b\x7f");
}

TEST_F(Console, WritingTheLastCellScrollsUpARow) {
  console_goto(1, 1);
  console_printf("top");
  console_goto(1, 2);
  console_printf("second");
  console_background(2);
  console_goto(79, 25);
  // Z in column 80 wraps at once, without waiting for another glyph, so the screen scrolls and YZ
  // ends up on row 24.
  console_printf("YZ");
  EXPECT_EQ(pc::console_row_text(1), "second");
  EXPECT_EQ(pc::console_text(79, 24, 2), "YZ");
  EXPECT_EQ(pc::console_cell(80, 24).attribute, 0x27);
  EXPECT_EQ(pc::console_row_text(25), "");
  // The row scrolled in is blank but takes the current colours, here background 2 over foreground
  // 7.
  EXPECT_EQ(pc::console_cell(1, 25).attribute, 0x27);
  EXPECT_EQ(console_column(), 1);
  EXPECT_EQ(console_row(), 25);
}

TEST_F(Console, ClearToEndOfLineKeepsTheCursor) {
  console_goto(1, 7);
  console_printf("0123456789");
  console_goto(4, 7);
  console_background(1);
  console_clear_to_eol();
  EXPECT_EQ(pc::console_row_text(7), "012");
  EXPECT_EQ(pc::console_cell(4, 7), (pc::Cell{' ', 0x17}));
  EXPECT_EQ(pc::console_cell(80, 7), (pc::Cell{' ', 0x17}));
  EXPECT_EQ(pc::console_cell(3, 7).attribute, 0x07);
  EXPECT_EQ(console_column(), 4);
  EXPECT_EQ(console_row(), 7);
}

TEST_F(Console, ClearFillsWithTheAttributeAndGoesHome) {
  console_goto(10, 10);
  console_printf("x");
  console_background(1);
  console_foreground(15);
  console_clear();
  EXPECT_EQ(pc::console_cell(10, 10), (pc::Cell{' ', 0x1F}));
  EXPECT_EQ(pc::console_cell(80, 25), (pc::Cell{' ', 0x1F}));
  EXPECT_EQ(console_column(), 1);
  EXPECT_EQ(console_row(), 1);
}

TEST_F(Console, HideAndShowTheCursor) {
  console_hide_cursor();
  EXPECT_FALSE(pc::console_grid().cursor_visible);
  console_show_cursor();
  EXPECT_TRUE(pc::console_grid().cursor_visible);
}

TEST_F(Console, StandardOutputStartsNewLines) {
  console_goto(5, 3);
  // The tab after "cd" moves on to column 9, the next stop of eight.
  pc::console_write_stdout("ab\ncd\tx\n", 8);
  EXPECT_EQ(pc::console_row_text(3), "    ab");
  EXPECT_EQ(pc::console_row_text(4), "cd      x");
  EXPECT_EQ(console_column(), 1);
  EXPECT_EQ(console_row(), 5);
}

TEST_F(Console, StandardOutputScrollsAtTheBottom) {
  for (int i = 1; i <= 26; ++i) {
    const std::string line = "line " + std::to_string(i) + "\n";
    pc::console_write_stdout(line.data(), line.size());
  }
  EXPECT_EQ(pc::console_row_text(1), "line 3");
  EXPECT_EQ(pc::console_row_text(24), "line 26");
  EXPECT_EQ(pc::console_row_text(25), "");
  EXPECT_EQ(console_row(), 25);
}

TEST_F(Console, WithoutATerminalStandardOutputAlsoGoesIntoTheGrid) {
  // The false from terminal_start is expected only when output is redirected.
  if (::isatty(STDOUT_FILENO) != 0) GTEST_SKIP() << "standard output is a terminal";
  EXPECT_FALSE(terminal_start());
  out_printf("into the grid %d\n", 42);
  terminal_end();
  EXPECT_EQ(pc::console_row_text(1), "into the grid 42");
  // Once the session has ended, printed text no longer reaches the grid.
  out_printf("after the end\n");
  EXPECT_EQ(pc::console_row_text(2), "");
}

}  // namespace
