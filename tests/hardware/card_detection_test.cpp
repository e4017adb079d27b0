// Detection: the identification word read twice (the first read thrown away), then HWCF1 and
// HWCF2, each read only while the tests before it hold; the standard port layout first, then
// the compact one.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>

#include "hardware/card_setup.h"
#include "hardware/register_access.h"
#include "scripted_card.h"
#include "support/case_names.h"
#include "support/recording_bus.h"

namespace {

using hwtest::ScriptedCard;
using test::compact620;
using test::standard620;
using Lines = std::vector<std::string>;

// The reads of one layout: pointer port, Data 3, Data 1 of that layout.
Lines identification_reads(const char* pointer, const char* data3, WORD first, WORD second) {
  // Builds the four recorded lines in bus order: select 00e0 on the pointer port, read Data 3,
  // then the same pair again, because the word is read twice. The values are printed as four
  // lowercase hex digits to match the recorded text exactly.
  char a[32], b[32];
  std::snprintf(a, sizeof a, "in16 %s %04x", data3, first);
  std::snprintf(b, sizeof b, "in16 %s %04x", data3, second);
  return {std::string("out16 ") + pointer + " 00e0", a, std::string("out16 ") + pointer + " 00e0", b};
}

// One scripted card and what detection must make of it. ids needs at least two entries, as the
// test indexes the first two and the card takes one more at each identification read, with no
// bounds check.
struct DetectCase {
  const char* what;
  std::vector<WORD> ids;  // what the card's identification word reads, read by read
  WORD hwcf1, hwcf2;
  // 0 when a layout passed every test, 1 when neither did.
  WORD result;
  Lines standard_reads;  // after the two identification reads in the standard layout
  bool reaches_compact;
};

// GoogleTest finds this by argument-dependent lookup, so a case is shown by its label.
void PrintTo(const DetectCase& c, std::ostream* out) { *out << c.what; }

class Detection : public testing::TestWithParam<DetectCase> {};

// Replays one case and compares the whole transfer list, so a register read after a failed test
// shows up as an extra line.
TEST_P(Detection, ReadsOnlyWhileTheTestsHoldInTheStandardLayout) {
  const DetectCase& c = GetParam();
  std::size_t id_reads = 0;
  ScriptedCard card(standard620, [&](WORD port, WORD pointer) -> WORD {
    if (port == 0xE20 && pointer == 0xE0) return c.ids[id_reads++];
    if (port == 0xA20 && pointer == 0x3D) return c.hwcf1;
    if (port == 0xA20 && pointer == 0x3E) return c.hwcf2;
    return 0;
  });
  test::RecordingBus recording;
  EXPECT_EQ(awe32Detect(0x620), c.result);

  Lines expected = identification_reads("0e22", "0e20", c.ids[0], c.ids[1]);
  expected.insert(expected.end(), c.standard_reads.begin(), c.standard_reads.end());
  if (c.reaches_compact) {
    // The card answers only at the standard ports, so both compact reads give ffff. That fails the
    // identification, and no HWCF read follows.
    const Lines compact = identification_reads("062e", "062c", 0xFFFF, 0xFFFF);
    expected.insert(expected.end(), compact.begin(), compact.end());
  }
  EXPECT_EQ(recording.lines(), expected);
  // The table keeps the layout tried last: base, base + 0x400 and base + 0x800 after a standard
  // success, base + 4, + 8 and + 0xC once the compact layout was tried.
  const std::array<WORD, 3> table = {awe32BaseAddx[0], awe32BaseAddx[1], awe32BaseAddx[2]};
  if (c.result == 0)
    EXPECT_EQ(table, (std::array<WORD, 3>{0x620, 0xA20, 0xE20}));
  else
    EXPECT_EQ(table, (std::array<WORD, 3>{0x624, 0x628, 0x62C}));
}

// Shared by the cases whose HWCF1 and HWCF2 read exactly 0058 and 0003; a case with other values
// spells out its own lines.
const Lines hwcf_pass = {"out16 0e22 003d", "in16 0a20 0058", "out16 0e22 003e", "in16 0a20 0003"};

// The values show which bits count. FFFC passes like 000C, while 000D fails on bit 0. For HWCF1,
// 00D9 differs from 0058 in bits 7 and 0 and passes, but 005A differs in bit 1 and fails. For
// HWCF2, 00FF passes and 0002, lacking bit 0, fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, Detection,
    testing::Values(
        DetectCase{"answers", {0x000C, 0x000C}, 0x0058, 0x0003, 0, hwcf_pass, false},
        DetectCase{"first read ignored", {0xFFFF, 0x000C}, 0x0058, 0x0003, 0, hwcf_pass, false},
        DetectCase{"only masked bits count",
                   {0x000C, 0xFFFC},
                   0x00D9,
                   0x00FF,
                   0,
                   {"out16 0e22 003d", "in16 0a20 00d9", "out16 0e22 003e", "in16 0a20 00ff"},
                   false},
        DetectCase{"second identification fails", {0x000C, 0x000D}, 0x0058, 0x0003, 1, {}, true},
        DetectCase{"HWCF1 fails", {0x000C, 0x000C}, 0x005A, 0x0003, 1, {"out16 0e22 003d", "in16 0a20 005a"}, true},
        DetectCase{"HWCF2 fails",
                   {0x000C, 0x000C},
                   0x0058,
                   0x0002,
                   1,
                   {"out16 0e22 003d", "in16 0a20 0058", "out16 0e22 003e", "in16 0a20 0002"},
                   true}),
    test::NamedByPrinting{});

TEST(Detection, ACardInTheCompactLayoutAnswersAfterTheStandardLayoutFails) {
  ScriptedCard card(compact620, [](WORD port, WORD pointer) -> WORD {
    if (port == 0x62C && pointer == 0xE0) return 0x000C;
    if (port == 0x628 && pointer == 0x3D) return 0x0058;
    if (port == 0x628 && pointer == 0x3E) return 0x0003;
    return 0;
  });
  test::RecordingBus recording;
  EXPECT_EQ(awe32Detect(0x620), 0);
  // Row by row: the standard identification fails on ffff, the compact one passes, then both HWCF
  // words are read through the compact ports.
  EXPECT_EQ(recording.lines(), (Lines{"out16 0e22 00e0", "in16 0e20 ffff", "out16 0e22 00e0", "in16 0e20 ffff",  //
                                      "out16 062e 00e0", "in16 062c 000c", "out16 062e 00e0", "in16 062c 000c",  //
                                      "out16 062e 003d", "in16 0628 0058", "out16 062e 003e", "in16 0628 0003"}));
  // The table is the same as after a complete failure at this base, so only the return value tells
  // the two apart.
  EXPECT_EQ(awe32BaseAddx[0], 0x624);
  EXPECT_EQ(awe32BaseAddx[1], 0x628);
  EXPECT_EQ(awe32BaseAddx[2], 0x62C);
}

TEST(Detection, NoCardLeavesTheCompactLayoutInTheTable) {
  // No scripted card is created here, so each identification read gives ffff.
  test::RecordingBus recording;
  // A base other than 0x620 shows that the ports follow the argument: 0x700 + 0x802 = 0xF02 and
  // 0x700 + 0xE = 0x70E are the two pointer ports.
  EXPECT_EQ(awe32Detect(0x700), 1);
  EXPECT_EQ(recording.lines(), (Lines{"out16 0f02 00e0", "in16 0f00 ffff", "out16 0f02 00e0", "in16 0f00 ffff",  //
                                      "out16 070e 00e0", "in16 070c ffff", "out16 070e 00e0", "in16 070c ffff"}));
  EXPECT_EQ(awe32BaseAddx[0], 0x704);
  EXPECT_EQ(awe32BaseAddx[1], 0x708);
  EXPECT_EQ(awe32BaseAddx[2], 0x70C);
}

}  // namespace
