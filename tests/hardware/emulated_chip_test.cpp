// The hardware layer against the emulated chip on a board (1 µs per transfer): detection at
// every candidate base, the DRAM sizes, the preset registers after initialisation, the sample-
// counter wait, and the FM pass-through voices after shutdown. Chip state is read through the
// chip's own ports.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "config/settings.h"
#include "hardware/card_setup.h"
#include "hardware/effect_presets.h"
#include "hardware/fm_and_sends.h"
#include "hardware/register_access.h"
#include "support/recording_bus.h"
#include "support/test_board.h"

namespace {

// Each test fits an emulated chip to a board, lets the driver find it, and then checks what the
// driver's calls leave in registers, sound memory and globals. awe32Detect comes first because it
// fills awe32BaseAddx, the bases the later calls work from; awe32InitHardware follows where a test
// needs initialised registers. Registers are addressed as the driver addresses them, by a pointer
// value and a data port. Tests that look at single transfers create the RecordingBus after these
// steps, so that it starts with the call under test.
constexpr std::array<WORD, 8> candidates = {0x620, 0x640, 0x660, 0x680, 0x6A0, 0x6C0, 0x6E0, 0x700};

// dram_words counts 16-bit words, so the default 0x80000 is 1 MB.
emu::ChipOptions chip_at(WORD base, DWORD dram_words = 0x80000) {
  emu::ChipOptions options;
  options.base = base;
  options.dram_words = dram_words;
  return options;
}

class DetectionOnTheChip : public testing::TestWithParam<WORD> {};

// The seven wrong bases are tried before the right one, so a detection that accepts any address
// fails here, and the last call must still find the chip after those failures. A result of 0 means
// found, 1 not found.
TEST_P(DetectionOnTheChip, AnswersAtItsOwnBaseOnly) {
  const WORD base = GetParam();
  test::Board board(chip_at(base));
  for (WORD candidate : candidates) {
    if (candidate == base) continue;
    EXPECT_EQ(awe32Detect(candidate), 1) << std::hex << candidate;
  }
  EXPECT_EQ(awe32Detect(base), 0);
  // The bases lie 0x400 apart: a chip at 0x620 gives 0x620, 0xA20 and 0xE20.
  EXPECT_EQ(awe32BaseAddx[0], base);
  EXPECT_EQ(awe32BaseAddx[1], base + 0x400);
  EXPECT_EQ(awe32BaseAddx[2], base + 0x800);
}

INSTANTIATE_TEST_SUITE_P(EveryCandidate, DetectionOnTheChip, testing::ValuesIn(candidates),
                         [](const testing::TestParamInfo<WORD>& base) {
                           // gtest accepts letters, digits and underscores in these names. A text
                           // such as 0x6A0 takes five characters and a terminator, so eight bytes
                           // are enough.
                           char name[8];
                           std::snprintf(name, sizeof name, "0x%X", base.param);
                           return std::string(name);
                         });

TEST(DetectionOnTheChip, TheCompactLayoutAnswersAtBasePlus4) {
  emu::ChipOptions options = chip_at(0x620);
  options.compact_layout = true;
  test::Board board(options);
  // The caller still passes 0x620 and detection stores the shifted base itself. The initialisation
  // below shows that the stored bases really reach the chip.
  EXPECT_EQ(awe32Detect(0x620), 0);
  EXPECT_EQ(awe32BaseAddx[0], 0x624);
  EXPECT_EQ(awe32InitHardware(), 0);
}

class DramSizes : public testing::TestWithParam<DWORD> {};

// One kB is 512 words, so 28672 kB gives 0xE00000. Initialisation does the measuring, not
// detection, and with no memory fitted it must still return 0 and report a size of 0.
TEST_P(DramSizes, InitialisationMeasuresTheFittedMemory) {
  const DWORD kilobytes = GetParam();
  test::Board board(chip_at(0x620, kilobytes * 512));
  ASSERT_EQ(awe32Detect(0x620), 0);
  EXPECT_EQ(awe32InitHardware(), 0);
  EXPECT_EQ(awe32DramSize, kilobytes * 512);
}

TEST(DramSizes, TheProbesLeaveTheirWordsWhereTheyLanded) {
  {
    test::Board board(chip_at(0x620, 0x40000));  // 512 kB: the probe at 0x240000 lands on 0x200000
    ASSERT_EQ(awe32Detect(0x620), 0);
    ASSERT_EQ(awe32InitHardware(), 0);
    // Memory of 0x40000 words ends just below 0x240000, so the probe there wraps and replaces the
    // pattern 0xFFFF, 0xAAAA, 0x5555 written first. The zero in the fourth word shows that a probe
    // is three words long.
    EXPECT_EQ(board.sound_words(0x200000, 4), (std::vector<WORD>{0x1234, 0x1234, 0x1234, 0x0000}));
    EXPECT_EQ(board.sound_words(0x220000, 3), (std::vector<WORD>{0x1234, 0x1234, 0x1234}));
  }
  {
    // 0xE00000 words from 0x200000 reach up to 0x1000000, so nothing wraps: the first pattern
    // survives, and the block at 0xFE0000 holds a probe of its own.
    test::Board board(chip_at(0x620, 0xE00000));
    ASSERT_EQ(awe32Detect(0x620), 0);
    ASSERT_EQ(awe32InitHardware(), 0);
    EXPECT_EQ(board.sound_words(0x200000, 3), (std::vector<WORD>{0xFFFF, 0xAAAA, 0x5555}));
    EXPECT_EQ(board.sound_words(0xFE0000, 4), (std::vector<WORD>{0x1234, 0x1234, 0x1234, 0x0000}));
  }
}

INSTANTIATE_TEST_SUITE_P(Kilobytes, DramSizes, testing::Values(0u, 512u, 1024u, 2048u, 4096u, 8192u, 12288u, 28672u),
                         [](const testing::TestParamInfo<unsigned>& size) {
                           return std::to_string(size.param) + "kB";
                         });

// The pointer alone does not identify a register: 0x47 on Data 1 and 0x47 on Data 2 are different
// ones, and the reverb table uses both.
struct PresetRegister {
  WORD pointer;
  int port;  // 1 = Data 1, 2 = Data 2
};

// Where the words of a reverb preset go, in order, and then those of a chorus preset.
// clang-format off
constexpr PresetRegister reverb_registers[28] = {
    {0x43, 1}, {0x45, 1}, {0x7F, 2}, {0x47, 1}, {0x54, 2}, {0x56, 2}, {0x4F, 1},
    {0x57, 1}, {0x5F, 1}, {0x47, 2}, {0x4F, 2}, {0x57, 2}, {0x5D, 2}, {0x5F, 2},
    {0x61, 1}, {0x63, 1}, {0x49, 1}, {0x4B, 1}, {0x51, 1}, {0x53, 1}, {0x59, 1},
    {0x5B, 1}, {0x41, 2}, {0x43, 2}, {0x49, 2}, {0x4B, 2}, {0x51, 2}, {0x53, 2},
};
// clang-format on
constexpr PresetRegister chorus_registers[7] = {{0x69, 1}, {0x6C, 1}, {0x63, 2}, {0x29, 1},
                                                {0x2A, 1}, {0x2D, 1}, {0x2E, 1}};

// The result follows the tables, 28 reverb words and then 7 chorus words, so the index of a
// mismatch leads back to its entry: index 28 is pointer 0x69 on Data 1.
std::vector<WORD> preset_registers(test::Board& board) {
  std::vector<WORD> values;
  const auto port = [&](int which) { return which == 1 ? board.ports().data1 : board.ports().data2; };
  for (const PresetRegister& r : reverb_registers) values.push_back(board.read(r.pointer, port(r.port)));
  for (const PresetRegister& r : chorus_registers) values.push_back(board.read(r.pointer, port(r.port)));
  return values;
}

TEST(InitialisedChip, HoldsReverbPreset4AndChorusPreset2) {
  test::Board board(chip_at(0x620));
  ASSERT_EQ(awe32Detect(0x620), 0);
  ASSERT_EQ(awe32InitHardware(), 0);
  const std::vector<WORD> after_init = preset_registers(board);
  // clang-format off
  const std::vector<WORD> expected = {
      0xB488, 0xA470, 0x9570, 0x84B5, 0x383A, 0x3EB5, 0x7254, 0x7234, 0x7224, 0x7254,
      0x7264, 0x7294, 0x44C3, 0x45C3, 0xA404, 0xA504, 0x842A, 0x852A, 0x842A, 0x852A,
      0x8429, 0x8529, 0x8429, 0x8529, 0x8428, 0x8528, 0x8428, 0x8528,  // Hall 2
      0xE610, 0x031A, 0xBC84, 0x0000, 0x0083, 0x8000, 0x0000,          // Chorus 3
  };
  // clang-format on
  EXPECT_EQ(after_init, expected);
  // Voices 0-29 get this value in the closing loop of the initialisation, voices 30 and 31 when it
  // switches the FM pass-through off.
  for (WORD v = 0; v < 32; ++v) EXPECT_EQ(board.read(0xA0 + v, board.ports().data1), 0x807F) << v;  // DCYSUSV
  // Choosing the presets writes the same registers again, so an unchanged read-back ties the words
  // loaded by the initialisation to the preset tables.
  awe32SetReverbType(4);
  awe32SetChorusType(2);
  EXPECT_EQ(preset_registers(board), after_init);
}

TEST(InitialisedChip, WaitingOnTheSampleCounterLastsExactlyItsTicks) {
  test::Board board(chip_at(0x620));
  ASSERT_EQ(awe32Detect(0x620), 0);
  test::RecordingBus recording;
  wc_wait(1024);
  // Pointer writes and counter reads alternate, so the readings sit at the odd indexes and t[1] is
  // the tick the wait started from.
  const auto& t = recording.transfers();
  ASSERT_GE(t.size(), 4u);
  // The cast keeps the difference right across a wrap of the counter: from 0xFF00 to 0x0300 is
  // 1024.
  EXPECT_EQ(static_cast<WORD>(t.back().value - t[1].value), 1024);
  // Successive readings may differ by one tick at most, which shows that the polling keeps up with
  // the counter. A step backwards would become a large WORD and fail too.
  for (std::size_t i = 3; i < t.size(); i += 2) EXPECT_LE(static_cast<WORD>(t[i].value - t[i - 2].value), 1);
}

TEST(InitialisedChip, FmSetUpSeesPointerBit12RiseAndFall) {
  test::Board board(chip_at(0x620));
  ASSERT_EQ(awe32Detect(0x620), 0);
  ASSERT_EQ(awe32InitHardware(), 0);
  test::RecordingBus recording;
  awe32InitFM();
  // The two waits take at least one read each, hence more than 1; a total below 65536 shows that
  // neither ran to its limit.
  int pointer_reads = 0;
  for (const test::Recorded& r : recording.transfers())
    if (r.kind == pc::Transfer::in16 && r.port == 0xE22) ++pointer_reads;
  EXPECT_GT(pointer_reads, 1);
  EXPECT_LT(pointer_reads, 65536);
  // Voice 31: aux byte 0xFF, reverb send 0.
  EXPECT_EQ(board.read32(0x3F, board.ports().data0) & 0xFFFF, 0x00FFu);
}

TEST(ShutDownChip, LeavesTheFmVoicesAudibleWithTheConfiguredSends) {
  test::Board board(chip_at(0x620));
  ASSERT_EQ(awe32Detect(0x620), 0);
  ASSERT_EQ(awe32InitHardware(), 0);
  // The two levels differ so that swapped sends would show: ep1 must appear in the top byte of
  // CSL, ep2 in bits 15-8 of PTRX.
  config.ep1 = 0x40;
  config.ep2 = 0x21;
  EXPECT_EQ(awe32Terminate(), 0);
  const test::ChipPorts& p = board.ports();
  for (WORD v = 0; v < 30; ++v) {
    EXPECT_EQ(board.read(0xA0 + v, p.data1), 0x8040) << v;  // DCYSUSV
    EXPECT_EQ(board.read(0xE0 + v, p.data1), 0x8040) << v;  // DCYSUS
  }
  // Initialisation leaves 0x00FF here and awe32InitFM does not write IFATN, so the shutdown has to
  // set 0xFF00 itself.
  EXPECT_EQ(board.read(0x3E, p.data3), 0xFF00);  // IFATN
  EXPECT_EQ(board.read(0x3F, p.data3), 0xFF00);
  EXPECT_EQ(board.read32(0xFE, p.data0), 0x40FFFFE8u);  // CSL: chorus send, loop end
  EXPECT_EQ(board.read32(0xFF, p.data0), 0x40FFFFF8u);
  // The reverb send replaces bits 15-8 alone: voice 30 keeps the pitch 0x4828 in its high half,
  // and voice 31 keeps its low byte 0xFF.
  EXPECT_EQ(board.read32(0x3E, p.data0), 0x48282100u);  // PTRX: pitch target, reverb send
  EXPECT_EQ(board.read32(0x3F, p.data0), 0x000021FFu);
  EXPECT_EQ(board.read32(0xDE, p.data0), 0xFFFFFFE0u);  // PSST: pan send, loop start
  EXPECT_EQ(board.read32(0xDF, p.data0), 0x00FFFFF0u);
  // With the FM voices off the high half of VTFT is 0, so both halves must read 0xFFFF here.
  EXPECT_EQ(board.read32(0x7E, p.data0), 0xFFFFFFFFu);  // VTFT
  EXPECT_EQ(board.read32(0x7F, p.data0), 0xFFFFFFFFu);
}

}  // namespace
