// The header reader: the format tags, every field of song and sample, and the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "loader/module_reader.h"
#include "support/module_builder.h"

namespace {

// Each test puts a module file on disk, has mod_headread read it, and compares what it left in the
// globals `song` and `sample`. The fixture zeroes both globals before and after every test,
// because the reader leaves fields alone when it refuses a file and old values would otherwise
// pass for results. Built modules come from test::ModuleBytes through read(), stored ones through
// read_data(). A result of 0 means accepted and 1 refused.
class ModuleHeader : public ::testing::Test {
 protected:
  ModuleHeader() { clear(); }
  ~ModuleHeader() override { clear(); }
  // Static and separate from the constructor so that tests which read several files can call it
  // between them.
  static void clear() {
    std::memset(&song, 0, sizeof song);
    std::memset(sample, 0, sizeof sample);
  }

  // The null check is an EXPECT because gtest's ASSERT macros return without a value and so cannot
  // stand in a function that returns a BYTE.
  BYTE read(const std::vector<std::uint8_t>& bytes) {
    FileStream* file = file_open(dir_.write("module", bytes).c_str());
    EXPECT_NE(file, nullptr);
    const BYTE result = mod_headread(file);
    file_close(file);
    return result;
  }
  BYTE read_data(const std::string& name) {
    FileStream* file = file_open(test::data_path(name).c_str());
    EXPECT_NE(file, nullptr) << name;
    const BYTE result = mod_headread(file);
    file_close(file);
    return result;
  }

  test::TemporaryDirectory dir_;
};

// A refused tag has result 1 and expects a channel count of 0, which the reader writes itself.
struct TagCase {
  const char* tag;
  BYTE result;
  BYTE no_channel;
};

TEST_F(ModuleHeader, FormatTags) {
  // clang-format off
  const TagCase cases[] = {
      {"M.K.", 0, 4}, {"M!K!", 0, 4}, {"FLT4", 0, 4}, {"4CHN", 0, 4}, {"6CHN", 0, 6},
      {"8CHN", 0, 8}, {"OCTA", 0, 8}, {"FLT8", 0, 8}, {"m.k.", 1, 0}, {"M.K ", 1, 0},
      {"2CHN", 1, 0}, {"FLT6", 1, 0}, {"M&K!", 1, 0}, {"", 1, 0},
  };
  // clang-format on
  for (const TagCase& c : cases) {
    // No case expects 99, so a match proves that this read set the count, for refused tags too.
    song.no_channel = 99;
    test::ModuleBytes module(c.tag);
    EXPECT_EQ(read(module.bytes()), c.result) << c.tag;
    EXPECT_EQ(song.no_channel, c.no_channel) << c.tag;
  }
}

// The file's values all differ from those preset in the globals, for example order entry 3 against
// 11 and 100 words (200 bytes) against 1234, so any field copied before the refusal would show.
TEST_F(ModuleHeader, UnknownTagTouchesNothingButTheChannelCount) {
  test::ModuleBytes module("CD81");
  module.title("refused");
  module.song_length(5);
  module.order(0, 3);
  module.sample(0, "x", 100, 1, 64, 0, 1);
  song.name[0] = 'Q';
  song.no_pattern = 7;
  song.no_position = 9;
  song.position[0] = 11;
  sample[0].len = 1234;
  sample[0].name[0] = 'S';
  EXPECT_EQ(read(module.bytes()), 1);
  EXPECT_EQ(song.no_channel, 0);
  EXPECT_EQ(song.name[0], 'Q');
  EXPECT_EQ(song.no_pattern, 7);
  EXPECT_EQ(song.no_position, 9);
  EXPECT_EQ(song.position[0], 11);
  EXPECT_EQ(sample[0].len, 1234u);
  EXPECT_EQ(sample[0].name[0], 'S');
}

TEST_F(ModuleHeader, FileShorterThanTheHeaderIsRefused) {
  test::ModuleBytes module("M.K.");
  // One byte short of the full header: 20 for the title, 31 samples of 30, 2 for length and
  // restart, 128 orders and 4 for the tag make 1084.
  module.bytes().resize(1083);
  song.no_channel = 99;
  EXPECT_EQ(read(module.bytes()), 1);
  EXPECT_EQ(song.no_channel, 99);  // refused before the tag is looked at
  EXPECT_EQ(read({}), 1);
}

// The reader does not ask for pattern data behind the header; a file that lacks it fails later, in
// mod_pattread.
TEST_F(ModuleHeader, HeaderAloneIsEnough) { EXPECT_EQ(read(test::ModuleBytes("M.K.").bytes()), 0); }

TEST_F(ModuleHeader, TitleAndNamesAreTerminated) {
  test::ModuleBytes module;
  // 20 characters fill the title field and 22 a sample name, so the file itself holds no
  // terminating zero for these two.
  module.title("ABCDEFGHIJKLMNOPQRST");
  module.sample(0, "abcdefghijklmnopqrstuv", 0, 0, 0, 0, 1);
  module.sample(1, "short", 0, 0, 0, 0, 1);
  // The fixture has zeroed these bytes, which would hide a missing terminator; with 'x' there, the
  // reader must write the zero itself.
  song.name[20] = 'x';
  sample[0].name[22] = 'x';
  ASSERT_EQ(read(module.bytes()), 0);
  EXPECT_STREQ(song.name, "ABCDEFGHIJKLMNOPQRST");
  EXPECT_STREQ(sample[0].name, "abcdefghijklmnopqrstuv");
  EXPECT_STREQ(sample[1].name, "short");
  EXPECT_STREQ(sample[2].name, "");
}

// The first three are in words, as the file stores them, the wanted ones in bytes. A loop of 8
// words from word 10 has its last word at 10 + 8 - 1 = 17, so loop_end is 34.
struct SampleCase {
  std::uint16_t len, loop_start, loop_len;
  // Byte values need more than 16 bits: 0xFFFF words are 131070 bytes.
  DWORD want_len, want_loop_start, want_loop_end;
};

// No loop leaves loop_end at loop_start; a loop ends at most with its sample, and loop_end is
// the offset of its last word.
TEST_F(ModuleHeader, SampleLengthsAndLoopsInBytes) {
  // clang-format off
  const SampleCase cases[] = {
      {0, 0, 1, 0, 0, 0},
      {1, 0, 1, 2, 0, 0},
      {100, 10, 1, 200, 20, 20},          // length 1: no loop
      {100, 4, 0, 200, 8, 8},             // length 0: no loop
      {0, 0, 0, 0, 0, 0},
      {100, 10, 8, 200, 20, 34},          // bytes 20 to 35
      {100, 0, 100, 200, 0, 198},         // the whole sample
      {100, 90, 20, 200, 180, 198},       // past the end: bytes 180 to 199
      {100, 99, 4, 200, 198, 198},        // one word left before the end: no loop
      {100, 100, 8, 200, 200, 200},       // starts at the end: no loop
      {100, 150, 8, 200, 300, 300},       // starts past the end: no loop
      {0xFFFF, 0, 0xFFFF, 131070, 0, 131068},
      {0xFFFF, 0xFFFF, 0xFFFF, 131070, 131070, 131070},
  };
  // clang-format on
  constexpr int count = sizeof cases / sizeof cases[0];
  test::ModuleBytes module;
  // Each case takes a sample slot of its own, so one read checks them all; the table can grow to
  // 31 cases at most.
  for (int i = 0; i < count; ++i) {
    const SampleCase& c = cases[i];
    module.sample(i, "", c.len, 0, 0, c.loop_start, c.loop_len);
  }
  // A nonzero start shows that the reader resets it, also in the slots behind the last case, of
  // which sample 30 is checked below.
  for (int i = 0; i < 31; ++i) sample[i].start = 77;
  ASSERT_EQ(read(module.bytes()), 0);
  for (int i = 0; i < count; ++i) {
    const SampleCase& c = cases[i];
    EXPECT_EQ(sample[i].start, 0u) << i;
    EXPECT_EQ(sample[i].len, c.want_len) << i;
    EXPECT_EQ(sample[i].loop_start, c.want_loop_start) << i;
    EXPECT_EQ(sample[i].loop_end, c.want_loop_end) << i;
  }
  EXPECT_EQ(sample[30].start, 0u);
}

TEST_F(ModuleHeader, FinetuneFromTheLowNibbleAndVolumeAsStored) {
  // Indexed by the nibble, taken as a signed 4-bit number n: the value is n * 128 / 3, rounded.
  // Nibble 7 gives 298.67, so 299; nibble 8 is -8 and gives -341.
  const std::int16_t want[16] = {0, 43, 85, 128, 171, 213, 256, 299, -341, -299, -256, -213, -171, -128, -85, -43};
  test::ModuleBytes module;
  for (int k = 0; k < 16; ++k) module.sample(k, "", 0, static_cast<std::uint8_t>(k), 0, 0, 1);
  // Only 15 of the 31 slots are left after the first loop, so nibble 15 is not tried with a high
  // nibble. The volumes run from 0x99 to 0xA7, all above 64.
  for (int k = 0; k < 15; ++k)  // the high nibble is ignored
    module.sample(16 + k, "", 0, static_cast<std::uint8_t>(0xF0 | k), static_cast<std::uint8_t>(0x99 + k), 0, 1);
  ASSERT_EQ(read(module.bytes()), 0);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(sample[k].finetune, want[k]) << k;
  for (int k = 0; k < 15; ++k) {
    EXPECT_EQ(sample[16 + k].finetune, want[k]) << k;
    EXPECT_EQ(sample[16 + k].volume, 0x99 + k) << k;  // no clamp
  }
  EXPECT_EQ(sample[23].finetune, 299);  // 0xF7
  EXPECT_EQ(sample[8].finetune, -341);  // 0x08
}

// `entries` holds pairs of position and pattern number; positions not listed stay 0.
struct OrderCase {
  const char* what;
  std::vector<std::pair<int, std::uint8_t>> entries;
  BYTE no_pattern;
};

TEST_F(ModuleHeader, PatternCountIsTheHighestOfAll128EntriesPlusOne) {
  // clang-format off
  const OrderCase cases[] = {
      {"all zero", {}, 1},
      {"beyond the song length", {{0, 0}, {1, 1}, {2, 2}, {127, 5}}, 6},
      {"high numbers unsigned", {{3, 200}, {4, 128}}, 201},
      {"254", {{0, 254}}, 255},
      {"255 wraps", {{0, 1}, {64, 255}}, 0},
  };
  // clang-format on
  for (const OrderCase& c : cases) {
    test::ModuleBytes module;
    // With a length of 3, the entries at positions 3, 4, 64 and 127 lie outside the song and must
    // still count. An entry of 255 makes 256, which is 0 in a BYTE, and mod_palloc gives no
    // storage for 0 patterns.
    module.song_length(3);
    for (const auto& [position, pattern] : c.entries) module.order(position, pattern);
    ASSERT_EQ(read(module.bytes()), 0) << c.what;
    EXPECT_EQ(song.no_pattern, c.no_pattern) << c.what;
    for (const auto& [position, pattern] : c.entries) EXPECT_EQ(song.position[position], pattern) << c.what;
  }
}

TEST_F(ModuleHeader, SongLengthIsHeldToTheOrderTable) {
  // A length of 0 becomes 1 and anything above 128 becomes 128, so no_position stays within the
  // 128 entries of the order table.
  const std::pair<std::uint8_t, BYTE> cases[] = {{0, 1}, {1, 1}, {64, 64}, {128, 128}, {129, 128}, {255, 128}};
  for (const auto& [length, want] : cases) {
    test::ModuleBytes module;
    module.song_length(length);
    ASSERT_EQ(read(module.bytes()), 0);
    // int{} makes a failure print the length as a number; a uint8_t would be printed as a
    // character.
    EXPECT_EQ(song.no_position, want) << int{length};
  }
}

// Real modules; the expected values are read off their header bytes.
struct RealCase {
  const char* file;
  BYTE result;
  BYTE no_channel;
  BYTE no_pattern;
  BYTE no_position;
  // nullptr leaves the title unchecked, while "" demands an empty one.
  const char* name;
};

TEST_F(ModuleHeader, RealModules) {
  // clang-format off
  const RealCase cases[] = {
      {"bassoontracker-exodus-baum_load.mod", 0, 4, 2, 2, "baum-load"},
      {"openmpt-test.mod", 0, 4, 3, 4, "MOD_Test___________X"},
      {"libxmp-flt_am_period_fall.mod", 0, 4, 1, 1, "period fall"},
      {"libxmp-gidion_graveland.mod", 0, 8, 21, 3, "Gidion Graveland"},
      {"libxmp-bonus.ft.mod", 0, 6, 5, 6, ""},
      {"libxmp-load_mod_no_valid_orders.mod", 0, 6, 0, 127, nullptr},
      {"libxmp-play_mod_bad_invloop.mod", 0, 4, 1, 1, "invert loop crash :("},
      {"libxmp-tdz3.mod", 1, 0, 0, 0, ""},
      {"libxmp-load_mod_shift_base_finetune.mod", 1, 0, 0, 0, ""},
  };
  // clang-format on
  for (const RealCase& c : cases) {
    // The refused files expect zeros in the fields the reader does not touch, which hold only if
    // the previous module's values are gone.
    clear();
    EXPECT_EQ(read_data(c.file), c.result) << c.file;
    EXPECT_EQ(song.no_channel, c.no_channel) << c.file;
    EXPECT_EQ(song.no_pattern, c.no_pattern) << c.file;
    EXPECT_EQ(song.no_position, c.no_position) << c.file;
    if (c.name != nullptr) {
      EXPECT_STREQ(song.name, c.name) << c.file;
    }
  }
}

TEST_F(ModuleHeader, RealModuleSamplesAndOrder) {
  ASSERT_EQ(read_data("bassoontracker-exodus-baum_load.mod"), 0);
  EXPECT_EQ(song.position[0], 1);
  EXPECT_EQ(song.position[1], 0);
  EXPECT_STREQ(sample[0].name, "by exodus");
  EXPECT_EQ(sample[0].len, 42u);
  EXPECT_EQ(sample[0].volume, 64);
  EXPECT_EQ(sample[0].loop_start, 2u);
  // The loop covers bytes 2 to 35, 17 words, since loop_end is the offset of its last word.
  EXPECT_EQ(sample[0].loop_end, 34u);
  EXPECT_STREQ(sample[1].name, "dr. cube");
  EXPECT_EQ(sample[1].volume, 29);
  EXPECT_STREQ(sample[2].name, "level1 loading tune");
  EXPECT_EQ(sample[2].volume, 17);
  EXPECT_EQ(sample[3].len, 84u);
  EXPECT_EQ(sample[3].loop_start, 4u);
  EXPECT_EQ(sample[3].loop_end, 70u);
  EXPECT_EQ(sample[4].len, 0u);
  EXPECT_EQ(sample[4].loop_end, 0u);  // loop length 0: no loop

  clear();
  ASSERT_EQ(read_data("openmpt-test.mod"), 0);
  EXPECT_EQ(song.position[0], 0);
  EXPECT_EQ(song.position[1], 1);
  EXPECT_EQ(song.position[2], 2);
  EXPECT_EQ(song.position[3], 0);
  EXPECT_STREQ(sample[0].name, "Sample_1_____________X");
  EXPECT_EQ(sample[0].len, 1244u);
  // Finetune nibble 7, the highest step; sample 2 below has nibble 8, the lowest.
  EXPECT_EQ(sample[0].finetune, 299);
  EXPECT_EQ(sample[0].loop_start, 0u);
  EXPECT_EQ(sample[0].loop_end, 126u);
  EXPECT_STREQ(sample[2].name, "OpenMPT Module Loader");
  EXPECT_EQ(sample[2].finetune, -341);
  EXPECT_EQ(sample[2].volume, 1);
  EXPECT_STREQ(sample[3].name, "Test Suite Version 1");

  clear();
  ASSERT_EQ(read_data("libxmp-gidion_graveland.mod"), 0);
  // Trailing spaces belong to the stored name and are not trimmed.
  EXPECT_STREQ(sample[0].name, "ST-01:MPIANO8       ");
  EXPECT_EQ(sample[0].len, 5782u);
  EXPECT_EQ(sample[0].volume, 63);
  EXPECT_EQ(sample[0].loop_end, 0u);

  clear();
  ASSERT_EQ(read_data("libxmp-bonus.ft.mod"), 0);
  EXPECT_EQ(sample[2].len, 2496u);
  EXPECT_EQ(sample[2].volume, 21);
  EXPECT_EQ(sample[2].loop_start, 672u);
  // 2496 - 2: the last word of the sample.
  EXPECT_EQ(sample[2].loop_end, 2494u);  // the loop ends with the sample
  EXPECT_EQ(sample[10].len, 370u);
  EXPECT_EQ(sample[10].loop_start, 0u);  // loop length 0: no loop
  EXPECT_EQ(sample[10].loop_end, 0u);
}

}  // namespace
