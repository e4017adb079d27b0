// The PC character set as the presenter shows it: symbols for the low bytes, the glyphs of
// the high half as UTF-8, and printable ASCII stand-ins only.
#include <gtest/gtest.h>

#include <string>

#include "pc/cp437_glyphs.h"

namespace {

std::string utf8(BYTE character) {
  char out[4];
  return std::string(out, pc::cp437_utf8(character, out));
}

TEST(Cp437Glyphs, BytesShowAsTheirGlyphs) {
  // clang-format off
  const std::pair<BYTE, const char*> cases[] = {
      {0x00, " "},  {0x01, "☺"}, {0x07, "•"}, {0x0A, "◙"}, {0x0D, "♪"}, {0x1B, "←"},
      {0x20, " "},  {0x41, "A"}, {0x7E, "~"}, {0x7F, "⌂"}, {0x80, "Ç"}, {0x9E, "₧"},
      {0xB3, "│"},  {0xC4, "─"}, {0xDB, "█"}, {0xE1, "ß"}, {0xFE, "■"}, {0xFF, "\u00A0"},
  };
  // clang-format on
  for (const auto& [byte, glyph] : cases) EXPECT_EQ(utf8(byte), glyph) << int{byte};
}

TEST(Cp437Glyphs, NoByteShowsAsAControlCode) {
  for (int byte = 0; byte < 256; ++byte) {
    EXPECT_GE(pc::cp437_unicode[byte], 0x20U) << byte;
    EXPECT_NE(pc::cp437_unicode[byte], 0x7FU) << byte;
    const char stand_in = pc::cp437_ascii[byte];
    EXPECT_TRUE(stand_in >= 0x20 && stand_in <= 0x7E) << byte;
  }
  for (int byte = 0x20; byte < 0x7F; ++byte) EXPECT_EQ(pc::cp437_ascii[byte], byte);
  EXPECT_EQ(pc::cp437_ascii[0xB3], '|');
  EXPECT_EQ(pc::cp437_ascii[0xC4], '-');
  EXPECT_EQ(pc::cp437_ascii[0xDB], '#');
}

}  // namespace
