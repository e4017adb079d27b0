/*
 * Holds pc::format_text to std::vsnprintf by giving both the same format, arguments and size, so
 * the library's answer is always the expected one and no result is written out by hand.
 * EXPECT_SAME passes its arguments to two variadic wrappers, which fill a 256-byte buffer with
 * '#', format into it and return the whole buffer with the reported length. Tables of edge values
 * drive the fixed formats, and further tests cover short buffers, rarer conversions and a seeded
 * random sweep.
 */
#include "pc/text_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

// length is the reported count, which may exceed what was stored; text holds all 256 bytes,
// including the terminator and the '#' bytes left untouched.
struct Result {
  int length;
  std::string text;
};

// size may be smaller than the buffer, to test truncation, but must not exceed 256.
Result ours(std::size_t size, const char* format, ...) {
  char buffer[256];
  std::memset(buffer, '#', sizeof buffer);
  va_list args;
  va_start(args, format);
  const int length = pc::format_text(buffer, size, format, args);
  va_end(args);
  // The explicit length keeps the bytes after the terminator, so a stray write there shows up as a
  // difference.
  return {length, std::string(buffer, sizeof buffer)};
}

Result library(std::size_t size, const char* format, ...) {
  char buffer[256];
  std::memset(buffer, '#', sizeof buffer);
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(buffer, size, format, args);
  va_end(args);
  return {length, std::string(buffer, sizeof buffer)};
}

// The arguments are evaluated twice, once per wrapper, so they must have no side effects.
#define EXPECT_SAME(size, ...)                             \
  do {                                                     \
    const Result mine = ours(size, __VA_ARGS__);           \
    const Result theirs = library(size, __VA_ARGS__);      \
    EXPECT_EQ(mine.length, theirs.length) << #__VA_ARGS__; \
    EXPECT_EQ(mine.text, theirs.text) << #__VA_ARGS__;     \
  } while (false)

// The values straddle the padding widths: under "%03d", 99 gets a zero, -99 just fills the field
// and -100 overflows it. INT_MIN has no positive counterpart in int.
const int int_edges[] = {0, 1, -1, 7, 9, 10, 99, 100, 999, 1000, 65535, 99999, 100000, -99, -100, INT_MAX, INT_MIN};
const unsigned unsigned_edges[] = {0U, 1U, 9U, 10U, 255U, 999U, 1000U, 65535U, 99999U, 100000U, 4294967295U};
const long long_edges[] = {0L, 1L, -1L, 16384L, 32768L, LONG_MAX, LONG_MIN};
// 4294967296 needs 33 bits: read as a 32-bit value it would print as 0.
const unsigned long unsigned_long_edges[] = {0UL, 512UL, 4294967295UL, 4294967296UL, ULONG_MAX};

// Every format with a single integer argument that the program prints.
const char* const int_formats[] = {"%02d",
                                   "%03d",
                                   "%1d:",
                                   "%d",
                                   "%d samples not loaded! [Press any key to continue]",
                                   "Uploading sample: %d",
                                   "\n   -ct[0-%d]   Effect processor 1 type"};
const char* const unsigned_formats[] = {"%03u",
                                        "%05u",
                                        "FX Type 1 Level: %03u",
                                        "FX Type 2 Level: %03u",
                                        "\nERROR: Unable to allocate %ukB for pattern storage.\n",
                                        "EMU8000 detected at base address 0x%X\n",
                                        "%x",
                                        "%8X",
                                        "%-6x|"};

TEST(TextFormat, IntegerFormatsOfTheProgramMatchTheLibrary) {
  for (const char* format : int_formats)
    for (const int value : int_edges) EXPECT_SAME(256, format, value);
  for (const char* format : unsigned_formats)
    for (const unsigned value : unsigned_edges) EXPECT_SAME(256, format, value);
  for (const long value : long_edges) {
    EXPECT_SAME(256, "Onboard DRAM: %ldkB\n", value);
    EXPECT_SAME(256, "%08ld|%-8ld|%8ld", value, value, value);
  }
  for (const unsigned long value : unsigned_long_edges) {
    EXPECT_SAME(256, "Dram Used: %lukB", value);
    EXPECT_SAME(256, "%lX %lx %020lu", value, value, value);
  }
}

TEST(TextFormat, TextFormatsOfTheProgramMatchTheLibrary) {
  const char* const texts[] = {"", "a", "Chorus 1", "Quenda", "twelve chars"};
  for (const char* text : texts) {
    for (const char* format :
         {"%s", "Quenda v%s\n", "Quenda v%s\nEMU8000 Modplayer\n", "FX Type 1: %s", "FX Type 2: %s",
          "  Quenda v%s                                                                  ", "[%8s]", "[%-8s]", "[%.3s]",
          "[%5.2s]"})
      EXPECT_SAME(256, format, text);
    // A negative precision counts as none, 0 prints nothing, 3 cuts "Quenda" to "Que", and 40
    // exceeds every text.
    for (const int precision : {-1, 0, 3, 40}) EXPECT_SAME(256, "%.*s", precision, text);
  }
  EXPECT_SAME(256, "%c%c%3c%-3c|%%|100%%", 'Q', 0xB3, 'x', 'y');
  EXPECT_SAME(256, "\nUsage: quenda modfile[.mod] [-ctxxx] [-rtxxx] [-cxxx] [-rxxx]");
}

TEST(TextFormat, ShortBuffersTruncateAndCountLikeTheLibrary) {
  // "00123" needs six bytes with its terminator, so size 5 stores "0012" and size 6 all of it; the
  // length is 5 throughout, even for size 0.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{6}}) {
    EXPECT_SAME(size, "%05u", 123U);
    EXPECT_SAME(size, "ab%sde%d", "c", -42);
  }
}

TEST(TextFormat, OtherConversionsAreLeftToTheLibrary) {
  EXPECT_SAME(256, "%5.1f|%+d|% d|%#x|%lld|%hd|%.3d|%*d", 2.25, 5, 5, 255U, 1LL << 40, 70000, 7, 4, 9);
  EXPECT_SAME(256, "%5%|%e", 1.5);
}

TEST(TextFormat, RandomValuesMatchTheLibrary) {
  std::mt19937 random(20261222);
  for (int i = 0; i < 2000; ++i) {
    const int value = static_cast<int>(random());
    // The random shift yields numbers of every length; unshifted draws would nearly all have nine
    // or ten digits.
    const unsigned bits = static_cast<unsigned>(random()) >> (random() % 32);
    const long wide = static_cast<long>((static_cast<unsigned long>(random()) << 32) | random()) >> (random() % 64);
    EXPECT_SAME(256, "%02d %03d %1d: %d|%03u %05u 0x%X %x|%ld %lu|%07d", value >> (i % 31), value, value % 10, value,
                bits, bits, bits, bits, wide, static_cast<unsigned long>(wide), value >> (i % 31));
  }
}

}  // namespace
