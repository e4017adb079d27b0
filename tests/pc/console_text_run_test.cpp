// Printed text mixing glyphs and control bytes across the end of a row and of the screen.
#include <gtest/gtest.h>

#include "pc/console_grid.h"
#include "platform/console.h"

namespace {

TEST(ConsoleTextRun, GlyphsAndControlBytesAcrossTheLastRow) {
  pc::console_reset();
  console_foreground(0x0E);
  console_goto(75, 25);
  console_printf("abcdef%s\r\bXY\n\aZ", "gh");
  EXPECT_EQ(pc::console_row_text(23), std::string(74, ' ') + "abcdef");
  EXPECT_EQ(pc::console_row_text(24), "XY");
  EXPECT_EQ(pc::console_row_text(25), "  Z");
  EXPECT_EQ(pc::console_cell(80, 23).attribute, 0x0E);
  EXPECT_EQ(pc::console_cell(3, 25).attribute, 0x0E);
  EXPECT_EQ(console_column(), 4);
  EXPECT_EQ(console_row(), 25);
}

}  // namespace
