// The formatter into a buffer, against texts worked out by hand: the conversions the program
// prints, the flags, widths and precisions, cutting and counting, and formats it leaves to
// another. (tests/pc/text_format_test.cpp holds the comparison with the C library.)
#include "text/text_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstring>
#include <string>

namespace {

// The two can differ: with a short buffer, length counts the whole formatted text while text holds
// only what fitted, such as 5 and "00" for "00123" in three bytes.
struct Result {
  int length;
  std::string text;  // up to the NUL
};

// The attribute lets the compiler check the arguments from the third on against the format in the
// second. The size must be from 1 to 128: the buffer has no more room, and a size of 0 writes no
// NUL for the string below to end at.
[[gnu::format(printf, 2, 3)]] Result format(std::size_t size, const char* format_text, ...) {
  char buffer[128];
  // With no NUL in the buffer beforehand, the one that ends the text has to come from the
  // formatter.
  std::memset(buffer, '#', sizeof buffer);
  va_list args;
  va_start(args, format_text);
  const int length = text::format_text(buffer, size, format_text, args);
  va_end(args);
  return {length, std::string(buffer)};
}

// A macro rather than a function, so that a failure names the line of the case and prints its
// arguments as written. The length is checked against the expected text, so this suits only texts
// that fit the buffer whole.
#define EXPECT_TEXT(expected, ...)                                     \
  do {                                                                 \
    const Result result = format(128, __VA_ARGS__);                    \
    EXPECT_EQ(result.text, expected) << #__VA_ARGS__;                  \
    EXPECT_EQ(result.length, static_cast<int>(std::strlen(expected))); \
  } while (false)

TEST(TextFormat, TheStatusScreensFields) {
  EXPECT_TEXT("005", "%03d", 5);
  EXPECT_TEXT("127", "%03d", 127);
  // The width is a minimum, so a fourth digit is printed and not cut.
  EXPECT_TEXT("1000", "%03d", 1000);
  // The sign counts towards the width: -1 in three places has room for one zero.
  EXPECT_TEXT("-01", "%03d", -1);
  EXPECT_TEXT("-100", "%03d", -100);
  EXPECT_TEXT("00", "%02d", 0);
  EXPECT_TEXT("03:", "%02d:", 3);
  EXPECT_TEXT("8:", "%1d:", 8);
  EXPECT_TEXT("00428", "%05u", 428U);
  EXPECT_TEXT("4294967295", "%05u", 4294967295U);
  EXPECT_TEXT("FX Type 1 Level: 040", "FX Type 1 Level: %03u", 40U);
  EXPECT_TEXT("FX Type 2: Hall 1", "FX Type 2: %s", "Hall 1");
  // The star takes the precision from the argument before the string. 20 is more than the seven
  // letters and changes nothing; 3 cuts.
  EXPECT_TEXT("fixture", "%.*s", 20, "fixture");
  EXPECT_TEXT("fix", "%.*s", 3, "fixture");
}

// What the compiler would flag as unusual is what these cases are about.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-overflow"

TEST(TextFormat, FlagsWidthsAndConversions) {
  // Zeros go between the sign and the digits, and the minus flag overrides the zero flag, so the
  // last field is padded with spaces on the right.
  EXPECT_TEXT("   42|42   |00042|-0042|  -42|-42  ", "%5d|%-5d|%05d|%05d|%5d|%-05d", 42, 42, 42, -42, -42, -42);
  EXPECT_TEXT("-2147483648 2147483647", "%d %i", INT_MIN, INT_MAX);
  EXPECT_TEXT("ff FF 0 0000beef", "%x %X %x %08x", 255U, 255U, 0U, 0xBEEFU);
  EXPECT_TEXT("512kB 4294967295", "%ldkB %lu", 512L, 4294967295UL);
  // The precision cuts before the width pads: "%2.1s" takes "a" from "abcdef", then puts one space
  // before it.
  EXPECT_TEXT("[  ab][ab  ][abc][ a]", "[%4s][%-4s][%.3s][%2.1s]", "ab", "ab", "abcdef", "abcdef");
  EXPECT_TEXT("[Q][  x][y  ]|%|", "[%c][%3c][%-3c]|%%|", 'Q', 'x', 'y');
  EXPECT_TEXT("(null)|", "%s|", static_cast<const char*>(nullptr));
  // "(null)" has six characters. A precision of 5 cannot hold it, and nothing is printed instead
  // of a part of it.
  EXPECT_TEXT("|", "%.5s|", static_cast<const char*>(nullptr));
  EXPECT_TEXT("x", "%.*s", -1, "x");  // a negative precision is none
}

#pragma GCC diagnostic pop

TEST(TextFormat, ShortBuffersCutAndCountTheWholeText) {
  char out[8];
  std::memset(out, '#', sizeof out);
  va_list none{};
  // A size of 0 leaves the buffer alone, without even a NUL, yet the text is still counted.
  EXPECT_EQ(text::format_text(out, 0, "abc", none), 3);
  EXPECT_EQ(out[0], '#');
  // Three bytes hold two characters and the NUL.
  EXPECT_EQ(format(3, "%05u", 123U).text, "00");
  EXPECT_EQ(format(3, "%05u", 123U).length, 5);
  // One byte has room for the NUL alone; the 5 counts "ab", the argument "c" and "de".
  EXPECT_EQ(format(1, "ab%sde", "c").text, "");
  EXPECT_EQ(format(1, "ab%sde", "c").length, 5);
}

// A plan's pieces written out: each piece's text in brackets, then its directive as
// conversion, flags (0 - l), width and precision (* for an argument), or nothing.
std::string pieces(const text::FormatPlan& plan) {
  std::string out;
  for (int i = 0; i < plan.count; ++i) {
    const text::FormatPlan::Piece& piece = plan.pieces[i];
    out += '[';
    // A piece's text points into the format and has no NUL of its own, so its length must bound
    // the copy.
    out.append(piece.text, static_cast<std::size_t>(piece.length));
    out += ']';
    const text::Directive& d = piece.directive;
    // Conversion 0 marks a piece of text with no directive after it, like the "kB" that ends a
    // format.
    if (d.conversion == 0) continue;
    out += d.conversion;
    if (d.zero) out += '0';
    if (d.left) out += '-';
    if (d.is_long) out += 'l';
    out += std::to_string(d.width);
    // The argument's precision is looked at first; otherwise a negative value means that none was
    // given. A missing width reads as 0, so "%c" is written "c0".
    if (d.precision_argument)
      out += ".*";
    else if (d.precision >= 0)
      out.append(".").append(std::to_string(d.precision));
    out += ' ';
  }
  return out;
}

TEST(TextFormat, APlanHoldsTheTextsAndDirectivesOfAFormat) {
  const struct {
    const char* format;
    const char* expected;
  } cases[] = {
      {"%03d", "[]d03 "},
      {"%1d:", "[]d1 [:]"},
      {"FX Type 1 Level: %03u", "[FX Type 1 Level: ]u03 "},
      {"FX Type 2: %s", "[FX Type 2: ]s0 "},
      {"Dram Used: %lukB", "[Dram Used: ]ul0 [kB]"},
      {"  Quenda v%s  ", "[  Quenda v]s0 [  ]"},
      {"plain", "[plain]"},
      {"", ""},
      {"100%%", "[100%]"},
      {"a%%b%d", "[a%][b]d0 "},
      {"%-8x%.*s%.3s%c", "[]x-8 []s0.* []s0.3 []c0 "},
  };
  // A text must be one unbroken run of the format's bytes, so "%%" ends its piece after the first
  // percent sign: "a%%b%d" gives "a%", then "b" with the directive. An empty format gives no
  // pieces.
  for (const auto& c : cases) {
    text::FormatPlan plan;
    ASSERT_TRUE(text::plan_format(c.format, plan)) << c.format;
    EXPECT_EQ(pieces(plan), c.expected) << c.format;
    for (int i = 0; i < plan.count; ++i)  // the texts are the format's own bytes
      EXPECT_TRUE(plan.pieces[i].text >= c.format && plan.pieces[i].text <= c.format + std::strlen(c.format));
  }
}

TEST(TextFormat, APlanIsRefusedForMorePiecesAControlByteOrAnotherConversion) {
  // Four pieces fit, as the longest plan above shows, and five do not. Text after the last
  // directive takes a piece too, so "a%db%dc%dd%de" is refused with only four directives.
  for (const char* refused : {"%d%d%d%d%d", "a%db%dc%dd%de", "ab\ncd%d", "%d\r", "\a", "\b%s", "%5.1f", "%+d", "%hd",
                              "%lld", "%p", "%5%", "abc%", "%999999999d"}) {
    text::FormatPlan plan;
    EXPECT_FALSE(text::plan_format(refused, plan)) << refused;
  }
}

TEST(TextFormat, OtherConversionsGiveMinusOneAndTheTextBeforeThem) {
  for (const char* other :
       {"ab%5.1fcd", "ab%+dcd", "ab%hdcd", "ab%.3dcd", "ab%pcd", "ab%lldcd", "ab%05scd", "ab%5%cd"}) {
    char out[32];
    va_list none{};
    // The list holds no arguments, so the refusal has to come before one is fetched. "%5%" is
    // refused although a plain "%%" is accepted.
    EXPECT_EQ(text::format_text(out, sizeof out, other, none), -1) << other;
    EXPECT_STREQ(out, "ab") << other;
  }
}

}  // namespace
