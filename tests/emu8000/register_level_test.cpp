// The chip as the CPU sees it through its ports: which ports it answers, how the pointer and
// the data ports choose a register, what reads back, the clocks, and the sound memory.
#include <gtest/gtest.h>

#include "platform/port_io.h"
#include "support/test_board.h"

namespace {

constexpr WORD base = 0x620;

TEST(ChipPorts, AnswersExactlyItsSixPortsInEitherLayout) {
  struct Case {
    bool compact;
    WORD port;
    bool claimed;
  };
  // clang-format off
  const Case cases[] = {
      {false, 0x620, true},  {false, 0x622, true},  {false, 0xA20, true},  {false, 0xA22, true},
      {false, 0xE20, true},  {false, 0xE22, true},  {false, 0x624, false}, {false, 0x621, false},
      {false, 0xA24, false}, {false, 0xE24, false}, {false, 0x640, false}, {false, 0x628, false},
      {true, 0x624, true},   {true, 0x626, true},   {true, 0x628, true},   {true, 0x62A, true},
      {true, 0x62C, true},   {true, 0x62E, true},   {true, 0x620, false},  {true, 0xA20, false},
      {true, 0xE22, false},  {true, 0x630, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    emu::ChipOptions options;
    options.compact_layout = c.compact;
    options.dram_words = 0;
    const emu::Emu8000 chip(options);
    EXPECT_EQ(chip.claims(c.port), c.claimed) << std::hex << c.port << " compact " << c.compact;
  }
}

TEST(ChipIdentification, PowerOnWordsPassDetectionAndHwcf2Bit6FollowsHwcf3Bit2) {
  for (const bool compact : {false, true}) {
    emu::ChipOptions options;
    options.compact_layout = compact;
    options.dram_words = 0;
    test::Board board(options);
    const auto& p = board.ports();
    EXPECT_EQ(board.read(0xE0, p.data3), 0x000C);
    EXPECT_EQ(board.read(0xE5, p.data3), 0x000C);
    EXPECT_EQ(board.read(0x3D, p.data1), 0x0058);  // HWCF1 0x59 with HWCF3 bit 0 in bit 0
    EXPECT_EQ(board.read(0x3E, p.data1), 0x0003);  // HWCF2 0x20 scrambled, HWCF1 bit 0
    EXPECT_EQ(board.read(0x3F, p.data1), 0x0000);  // HWCF3: HWCF2's low five bits
    board.write(0x3F, p.data1, 0x0004);
    EXPECT_EQ(board.read(0x3E, p.data1), 0x0043);
    board.write(0x3F, p.data1, 0x0000);
    EXPECT_EQ(board.read(0x3E, p.data1), 0x0003);
  }
}

TEST(ChipIdentification, OtherBasesReadTheEmptyBus) {
  test::Board board;
  for (const WORD w : {WORD{0x640}, WORD{0x660}, WORD{0x700}})
    EXPECT_EQ(port_in16(static_cast<WORD>(w + 0x800)), 0xFFFF);
}

// Each case writes a doubleword through one pointer, low half at Data 1, high half at Data 2,
// and reads back the registers it names.
TEST(DataPortDecoding, TheHighHalfPortIsDecodedByThePointer) {
  struct Case {
    const char* what;
    WORD pointer;
    WORD low_back, high_back;  // Data 1 and Data 2 at the same pointer afterwards
  };
  // clang-format off
  const Case cases[] = {
      {"CCCA voice 3", 0x03, 0x5678, 0x1234},   {"HWCF4", 0x29, 0x5678, 0x1234},
      {"SMALW (bits 30-24 read 0)", 0x36, 0x5678, 0x0034}, {"INIT1 / INIT2 ch 7", 0x47, 0x5678, 0x1234},
      {"INIT3 / INIT4 ch 31", 0x7F, 0x5678, 0x1234}, {"ENVVOL / ATKHLDV", 0x85, 0x5678, 0x1234},
      {"DCYSUSV / LFO1VAL", 0xA5, 0x5678, 0x1234}, {"ENVVAL / ATKHLD", 0xC5, 0x5678, 0x1234},
      {"DCYSUS / LFO2VAL", 0xE5, 0x5678, 0x1234},
  };
  // clang-format on
  for (const Case& c : cases) {
    test::Board board;
    const auto& p = board.ports();
    board.write(0xA3, p.data1, 0x0080);  // voice 3's engine off: CCCA reads what was written
    board.write32(c.pointer, p.data1, 0x12345678);
    EXPECT_EQ(board.read(c.pointer, p.data1), c.low_back) << c.what;
    EXPECT_EQ(board.read(c.pointer, p.data2), c.high_back) << c.what;
  }
}

TEST(DataPortDecoding, ADoublewordThroughDcysusvAlsoWritesLfo1val) {
  test::Board board;
  const auto& p = board.ports();
  board.write(0xA9, p.data2, 0x1234);        // LFO1VAL of voice 9
  board.write(0xAA, p.data2, 0x4321);        // LFO1VAL of voice 10
  board.write32(0xA9, p.data1, 0x0000807F);  // DCYSUSV of voice 9, as a doubleword
  EXPECT_EQ(board.read(0xA9, p.data1), 0x807F);
  EXPECT_EQ(board.read(0xA9, p.data2), 0x0000);
  EXPECT_EQ(board.read(0xAA, p.data2), 0x4321);
}

TEST(DataPortDecoding, HalvesAreTheirOwnStorageAndBanksAreSeparate) {
  test::Board board;
  const auto& p = board.ports();
  board.write(0xC5, p.data0, 0xFFE0);                         // PSST voice 5, low half
  board.write(0xC5, static_cast<WORD>(p.data0 + 2), 0x80FF);  // its high half
  board.write(0xC5, p.data0, 0x1111);                         // the low half again
  EXPECT_EQ(board.read32(0xC5, p.data0), 0x80FF1111U);
  board.write(0x25, p.data3, 0x00FF);  // IFATN voice 5 (register 1, Data 3)
  board.write(0x25, p.data0, 0xAB00);  // PTRX voice 5 low (register 1, Data 0)
  EXPECT_EQ(board.read(0x25, p.data3), 0x00FF);
  EXPECT_EQ(board.read(0x25, p.data0), 0xAB00);
  EXPECT_EQ(board.read(0x26, p.data3), 0x0000);
}

TEST(DataPortDecoding, BytesWrittenToTheChipAreLost) {
  test::Board board;
  const auto& p = board.ports();
  board.write(0x25, p.data3, 0x1234);
  port_out8(p.data3, 0x56);
  port_out8(p.pointer, 0x00);
  EXPECT_EQ(board.read(0x25, p.data3), 0x1234);
}

TEST(EngineRewrittenRegisters, ReadWhatTheCpuWroteWhileTheEngineIsOff) {
  test::Board board;
  const auto& p = board.ports();
  board.write(0xA4, p.data1, 0x0080);
  board.write32(0x04, p.data0, 0x12345678);  // CPF
  board.write32(0x24, p.data0, 0x4828ABCD);  // PTRX
  board.write32(0x44, p.data0, 0x11112222);  // CVCF
  board.write32(0x64, p.data0, 0x33334444);  // VTFT
  board.write32(0x04, p.data1, 0x00FFFFE3);  // CCCA
  board.advance(10000);
  EXPECT_EQ(board.read32(0x04, p.data0), 0x12345678U);
  EXPECT_EQ(board.read32(0x24, p.data0), 0x4828ABCDU);
  EXPECT_EQ(board.read32(0x44, p.data0), 0x11112222U);
  EXPECT_EQ(board.read32(0x64, p.data0), 0x33334444U);
  EXPECT_EQ(board.read32(0x04, p.data1), 0x00FFFFE3U);
}

TEST(PointerPort, LowByteIsThePointerAndBit12RisesAndFallsWithinAFewDozenReads) {
  test::Board board;
  const auto& p = board.ports();
  port_out16(p.pointer, 0x3E5D);
  int rise = -1, fall = -1;
  for (int i = 0; i < 200 && fall < 0; ++i) {
    const WORD v = port_in16(p.pointer);
    ASSERT_EQ(v & 0xFF, 0x5D);
    ASSERT_EQ(v & 0x8000, 0x8000);
    if (rise < 0 && (v & 0x1000)) rise = i;
    if (rise >= 0 && !(v & 0x1000)) fall = i;
  }
  EXPECT_GE(rise, 0);
  EXPECT_GT(fall, rise);
  EXPECT_LE(fall, 50);
}

TEST(SampleCounter, ReadsNeverSkipAValueAndNeverStandStill) {
  test::Board board;
  const auto& p = board.ports();
  port_out16(p.pointer, 0x3B);
  WORD previous = port_in16(p.data2);
  int unchanged = 0, steps = 0;
  for (int i = 0; i < 5000; ++i) {
    const WORD wc = port_in16(p.data2);
    const WORD delta = static_cast<WORD>(wc - previous);
    ASSERT_LE(delta, 1);
    unchanged = delta ? 0 : unchanged + 1;
    ASSERT_LT(unchanged, 30);
    steps += delta;
    previous = wc;
  }
  // 5000 transfers of 1 µs: 220 or 221 frames.
  EXPECT_GE(steps, 220);
  EXPECT_LE(steps, 221);
  EXPECT_EQ(static_cast<WORD>(board.frames()), port_in16(p.data2));
}

TEST(SampleCounter, IsTheFramesRenderedModulo65536) {
  emu::ChipOptions options;
  options.dram_words = 0;
  emu::Emu8000 chip(options);
  chip.render(nullptr, 65536 + 1000);
  test::ChipRegisters<test::DeviceTransfers> registers({&chip}, test::standard620);
  EXPECT_EQ(registers.read(0x3B, test::standard620.data2), 1000);  // WC
  EXPECT_EQ(chip.frames_rendered(), 65536U + 1000U);
}

// Puts voices on the left streams: odd voices write, even voices read, as the sizing does.
void serve_left_streams(test::Board& board) {
  for (WORD ch = 0; ch < 30; ++ch) {
    board.write(static_cast<WORD>(0xA0 + ch), board.ports().data1, 0x0080);
    board.write32(ch, board.ports().data1, ch & 1 ? 0x06000000 : 0x04000000);
  }
}

void store(test::Board& board, DWORD address, WORD value) {
  board.write32(0x36, board.ports().data1, address);  // SMALW
  board.write(0x3A, board.ports().data1, value);      // SMLD
}

TEST(SoundMemory, TheFirstReadAfterSettingTheAddressIsTheOldPrefetch) {
  test::Board board;
  const auto& p = board.ports();
  serve_left_streams(board);
  board.write32(0x36, p.data1, 0x200010);
  for (const WORD w : {WORD{0x1111}, WORD{0x2222}, WORD{0x3333}, WORD{0x4444}}) board.write(0x3A, p.data1, w);
  EXPECT_EQ(board.read32(0x36, p.data1), 0x200014U);
  board.write32(0x34, p.data1, 0x200011);  // SMALR
  EXPECT_EQ(board.read(0x3A, p.data1), 0x0000);
  EXPECT_EQ(board.read(0x3A, p.data1), 0x2222);
  board.write32(0x34, p.data1, 0x200010);
  EXPECT_EQ(board.read(0x3A, p.data1), 0x3333);  // still the word fetched before
  EXPECT_EQ(board.read(0x3A, p.data1), 0x1111);
  EXPECT_EQ(board.read(0x3A, p.data1), 0x2222);
  EXPECT_EQ(board.read32(0x34, p.data1), 0x200013U);
}

TEST(SoundMemory, WithoutAServingVoiceWritesAreLostAndReadsRepeatThePrefetch) {
  test::Board board;
  const auto& p = board.ports();
  store(board, 0x200000, 0x1234);
  serve_left_streams(board);
  EXPECT_EQ(board.sound_word(0x200000), 0x0000);
  store(board, 0x200000, 0x5678);
  board.write32(0x34, p.data1, 0x200000);
  board.read(0x3A, p.data1);  // prefetches 0x5678
  for (WORD ch = 0; ch < 30; ch += 2) board.write32(ch, p.data1, 0);
  EXPECT_EQ(board.read(0x3A, p.data1), 0x5678);
  EXPECT_EQ(board.read(0x3A, p.data1), 0x5678);
}

TEST(SoundMemory, SmallMemoryMirrorsAndTheReservedWordsNeverAlias) {
  struct Case {
    DWORD fitted;
    DWORD written, read;
    WORD expected;
  };
  // clang-format off
  const Case cases[] = {
      {0x40000, 0x200000 + 0x40000, 0x200000, 0xBEEF},   // 512 kB: one image further up
      {0x40000, 0x200005, 0x200005 + 3 * 0x40000, 0xBEEF},
      {0x100000, 0x200000 + 0x100000 + 7, 0x200007, 0xBEEF},
      {0x600000, 0x800000 + 9, 0x200009, 0xBEEF},        // 12 MB: not a power of two
      {0x600000, 0x7FFFFF, 0x7FFFFF, 0xBEEF},
      {0xE00000, 0xFFFFDF, 0xFFFFDF, 0xBEEF},            // the last word of 28 MB
      {0xE00000, 0xFFFFE0, 0xFFFFE0, 0x0000},            // reserved
      {0x40000, 0xFFFFE8, 0x23FFE8, 0x0000},             // reserved: no image below
      {0x40000, 0x23FFE8, 0xFFFFE8, 0x0000},
      {0x40000, 0x100000, 0x100000, 0x0000},             // the ROM takes no writes
      {0, 0x200000, 0x200000, 0x0000},                   // no memory fitted
  };
  // clang-format on
  for (const Case& c : cases) {
    emu::ChipOptions options;
    options.dram_words = c.fitted;
    test::Board board(options);
    serve_left_streams(board);
    store(board, c.written, 0xBEEF);
    EXPECT_EQ(board.sound_word(c.read), c.expected) << std::hex << c.fitted << " " << c.written;
  }
}

}  // namespace
