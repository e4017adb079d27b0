// Messages show control bytes as the screen shows them, as PC glyphs; all else passes as it is.
#include "host/shown_text.h"

#include <gtest/gtest.h>

namespace {

TEST(ShownText, ControlBytesBecomeTheirGlyphs) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"song.mod", "song.mod"},
      {"\x1b[31mred", "\u2190[31mred"},          // ESC: left arrow
      {"a\tb\nc\rd", "a\u25CBb\u25D9c\u266Ad"},  // tab, line feed, carriage return
      {"\x01\x1f\x7f", "\u263A\u25BC\u2302"},
      {"caf\xc3\xa9 \xff", "caf\xc3\xa9 \xff"},  // bytes above 0x7F are the name's own
  };
  for (const auto& c : cases) EXPECT_EQ(host::shown(c.text), c.shown) << c.text;
}

}  // namespace
