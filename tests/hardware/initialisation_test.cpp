// The whole initialisation, transfer by transfer, on a scripted card: the identification word
// 0x000C, a sample counter stepping every fourth read, sound memory that reads 0 (so the
// sizing ends after its first check) and a chosen HWCF2 at the end. The two sample-counter
// waits are shown as one line each ("wc_wait N", N the ticks they waited for).
#include <gtest/gtest.h>

#include <cstdio>

#include "hardware/card_setup.h"
#include "scripted_card.h"
#include "support/recording_bus.h"

namespace {

using Expected = test::ExpectedTransfers;
using hwtest::ScriptedCard;
using test::standard620;
using Lines = std::vector<std::string>;

constexpr WORD D0 = 0x620, D1 = 0xA20, D2 = 0xA22, D3 = 0xE20;

// Replaces every run of WC reads (pointer 0x3B, then Data 2) by "wc_wait N".
Lines with_waits_folded(const Lines& lines) {
  Lines folded;
  for (std::size_t i = 0; i < lines.size();) {
    std::size_t j = i;
    unsigned first = 0, last = 0;
    while (j + 1 < lines.size() && lines[j] == "out16 0e22 003b" && lines[j + 1].starts_with("in16 0a22 ")) {
      last = static_cast<unsigned>(std::stoul(lines[j + 1].substr(10), nullptr, 16));
      if (j == i) first = last;
      j += 2;
    }
    if (j == i) {
      folded.push_back(lines[i++]);
      continue;
    }
    folded.push_back("wc_wait " + std::to_string((last - first) & 0xFFFF));
    i = j;
  }
  return folded;
}

constexpr WORD data53[128] = {
    0x0C10, 0x8470, 0x14FE, 0xB488, 0x167F, 0xA470, 0x18E7, 0x84B5,
    0x1B6E, 0x842A, 0x1F1D, 0x852A, 0x0DA3, 0x0F7C, 0x167E, 0x7254,
    0x0000, 0x842A, 0x0010, 0x852A, 0x18E6, 0x0BAA, 0x1B6D, 0x7234,
    0x229F, 0x8429, 0x2746, 0x8529, 0x1F1C, 0x06E7, 0x229E, 0x7224,
    0x0DA4, 0x8429, 0x2C29, 0x8529, 0x2745, 0x07F6, 0x2C28, 0x7254,
    0x383B, 0x8428, 0x320F, 0x8528, 0x320E, 0x0F02, 0x1341, 0x7264,
    0x3EB6, 0x8428, 0x3EB9, 0x8528, 0x383A, 0x0FA9, 0x3EB5, 0x7294,
    0x3EB7, 0x8474, 0x3EBA, 0x8575, 0x3EB8, 0x44C3, 0x3EBB, 0x45C3,
    0x0000, 0xA404, 0x0001, 0xA504, 0x141F, 0x0671, 0x14FD, 0x0287,
    0x3EBC, 0xE610, 0x3EC8, 0x0C7B, 0x031A, 0x07E6, 0x3EC8, 0x86F7,
    0x3EC0, 0x821E, 0x3EBE, 0xD280, 0x3EBD, 0x021F, 0x3ECA, 0x0386,
    0x3EC1, 0x0C03, 0x3EC9, 0x031E, 0x3ECA, 0x8C4C, 0x3EBF, 0x0C55,
    0x3EC9, 0xC280, 0x3EC4, 0xBC84, 0x3EC8, 0x0EAD, 0x3EC8, 0xD380,
    0x3EC2, 0x8F7E, 0x3ECB, 0x0219, 0x3ECB, 0xD2E6, 0x3EC5, 0x031F,
    0x3EC6, 0xC380, 0x3EC3, 0x327F, 0x3EC9, 0x0265, 0x3EC9, 0x8319,
    0x1342, 0xD3E6, 0x3EC7, 0x337F, 0x0000, 0x8365, 0x1420, 0x9570,
};

WORD data52_word(int k) {
  const int j = k / 2;
  return static_cast<WORD>(k % 2 == 0 ? 0x03FF + 0x0400 * j : 0x0030 + 0x0100 * (j % 16));
}

// Word k to INIT1-INIT4: register 2 (Data 1, Data 2) then register 3 (Data 1, Data 2).
void effects_pass(Expected& e, WORD (*word)(int), WORD odd_bits) {
  for (int k = 0; k < 128; ++k) {
    const WORD value = static_cast<WORD>(k % 2 != 0 ? word(k) | odd_bits : word(k));
    const int array = k / 32;
    const WORD pointer = static_cast<WORD>((array < 2 ? 0x40 : 0x60) + k % 32);
    e.write(pointer, array % 2 == 0 ? D1 : D2, value);
  }
}

Lines expected_initialisation(WORD final_hwcf2) {
  Expected e(standard620);
  e.read(0xE0, D3, 0x000C);
  e.write(0x3D, D1, 0x0059);
  e.write(0x3E, D1, 0x0020);
  e.write(0x3F, D1, 0x0000);
  for (WORD v = 0; v < 32; ++v) {
    e.write(0xA0 + v, D1, 0x0080);  // DCYSUSV
    e.write(0xC0 + v, D2, 0);       // ATKHLD
    e.write(0xE0 + v, D1, 0);       // DCYSUS
    e.write(0x00 + v, D3, 0xE000);  // IP
    e.write(0x20 + v, D3, 0xFF00);  // IFATN
    e.write(0x40 + v, D3, 0);       // PEFE
    e.write(0x60 + v, D3, 0);       // FMMOD
    e.write(0x80 + v, D3, 0x0018);  // TREMFRQ
    e.write(0xA0 + v, D3, 0x0018);  // FM2FRQ2
    e.write(0xC0 + v, D3, 0);       // register 6 of Data 3
    e.write(0xE0 + v, D2, 0);       // LFO2VAL
    e.write(0xA0 + v, D2, 0);       // LFO1VAL
    e.write(0x80 + v, D2, 0);       // ATKHLDV
    e.write(0x80 + v, D1, 0);       // ENVVOL
    e.write(0xC0 + v, D1, 0);       // ENVVAL
  }
  e.lines.push_back("wc_wait 2");
  for (WORD v = 0; v < 32; ++v) {
    e.write32(0x20 + v, D0, 0);       // PTRX
    e.write32(0x60 + v, D0, 0xFFFF);  // VTFT
    e.write32(0x40 + v, D0, 0xFFFF);  // CVCF
    e.write32(0xC0 + v, D0, 0);       // PSST
    e.write32(0xE0 + v, D0, 0);       // CSL
    e.write32(0x00 + v, D0, 0);       // CPF
    e.write32(0x00 + v, D1, 0);       // CCCA
    e.write32(0xA0 + v, D0, 0);       // register 5 of Data 0
    e.write32(0x80 + v, D0, 0);       // register 4 of Data 0
    e.write32(0xE0 + v, D1, 0x807F);  // DCYSUS, LFO2VAL
    e.write32(0xA0 + v, D1, 0x807F);  // DCYSUSV, LFO1VAL
  }
  e.write(0x34, D1, 0);  // SMALR
  e.write(0x35, D1, 0);  // SMARR
  e.write(0x36, D1, 0);  // SMALW
  effects_pass(e, data52_word, 0);
  e.lines.push_back("wc_wait 1024");
  for (WORD channel = 0; channel < 20; ++channel) e.write32(0x20 + channel, D1, 0);
  effects_pass(e, data52_word, 0x8000);
  effects_pass(e, [](int k) { return data53[k]; }, 0x8000);
  e.write(0x29, D1, 0x0000);  // HWCF4
  e.write(0x2A, D1, 0x0083);  // HWCF5
  e.write(0x2D, D1, 0x8000);  // HWCF6
  e.write(0x2E, D1, 0x0000);  // HWCF7
  effects_pass(e, [](int k) { return data53[k]; }, 0);
  e.write(0xBE, D1, 0x807F);  // FM pass-through off
  e.write(0xBF, D1, 0x807F);
  e.write(0x3E, D3, 0x00FF);
  e.write(0x3F, D3, 0x00FF);
  e.write32(0x7E, D0, 0x0000FFFF);
  e.write32(0x7F, D0, 0x0000FFFF);
  e.write(0x3E, D1, 0x0020);  // HWCF2
  for (WORD v = 0; v < 30; ++v) {
    e.write(0xA0 + v, D1, 0x0080);
    e.write32(0x60 + v, D0, 0);
    e.write32(0x40 + v, D0, 0);
    e.write32(0xC0 + v, D0, 0x00000080);
    e.write32(0xE0 + v, D0, 0x00000080);
    e.write32(0x20 + v, D0, 0x40000000);
    e.write32(0x00 + v, D0, 0x40000000);
    e.write32(0x00 + v, D1, v % 2 != 0 ? 0x06000000 : 0x04000000);
  }
  e.write32(0x36, D1, 0x00200000);  // sizing: the pattern at 0x200000 does not read back
  e.write(0x3A, D1, 0xFFFF);
  e.write(0x3A, D1, 0xAAAA);
  e.write(0x3A, D1, 0x5555);
  e.write32(0x34, D1, 0x00200000);
  e.read(0x3A, D1, 0);
  e.read(0x3A, D1, 0);
  for (WORD v = 0; v < 30; ++v) {
    e.write32(0x00 + v, D1, 0);
    e.write32(0xA0 + v, D1, 0x807F);
  }
  e.write(0x3F, D1, 0x0004);  // HWCF3
  e.read(0x3E, D1, final_hwcf2);
  return e.lines;
}

struct InitCase {
  WORD final_hwcf2;
  WORD result;
  friend std::ostream& operator<<(std::ostream& out, const InitCase& c) {
    return out << "HWCF2 0x" << std::hex << c.final_hwcf2 << " gives " << c.result;
  }
};

class Initialisation : public testing::TestWithParam<InitCase> {};

TEST_P(Initialisation, WritesEveryStepInOrderAndTestsHwcf2Bit6AtTheEnd) {
  const InitCase c = GetParam();
  test::use_card_ports(standard620);
  int wc_reads = 0;
  ScriptedCard card(standard620, [&](WORD port, WORD pointer) -> WORD {
    if (port == D3 && pointer == 0xE0) return 0x000C;
    if (port == D2 && pointer == 0x3B) return static_cast<WORD>(0x8000 + wc_reads++ / 4);
    if (port == D1 && pointer == 0x3E) return c.final_hwcf2;
    return 0;
  });
  awe32DramSize = 0x12345;
  test::RecordingBus recording;
  EXPECT_EQ(awe32InitHardware(), c.result);
  EXPECT_EQ(with_waits_folded(recording.lines()), expected_initialisation(c.final_hwcf2));
  EXPECT_EQ(awe32DramSize, 0u);
}

INSTANTIATE_TEST_SUITE_P(FinalHwcf2, Initialisation,
                         testing::Values(InitCase{0x0043, 0}, InitCase{0x0040, 0}, InitCase{0x0003, 1},
                                         InitCase{0xFFBF, 1}));

TEST(Initialisation, AFailedIdentificationWordWritesNothing) {
  test::use_card_ports(standard620);
  ScriptedCard card(standard620, [](WORD, WORD) -> WORD { return 0x001D; });
  test::RecordingBus recording;
  EXPECT_EQ(awe32InitHardware(), 1);
  EXPECT_EQ(recording.lines(), (Lines{"out16 0e22 00e0", "in16 0e20 001d"}));
}

TEST(Initialisation, Data52FollowsItsRule) {
  EXPECT_EQ(data52_word(0), 0x03FF);
  EXPECT_EQ(data52_word(1), 0x0030);
  EXPECT_EQ(data52_word(2), 0x07FF);
  EXPECT_EQ(data52_word(3), 0x0130);
  EXPECT_EQ(data52_word(124), 0xFBFF);
  EXPECT_EQ(data52_word(125), 0x0E30);
  EXPECT_EQ(data52_word(126), 0xFFFF);
  EXPECT_EQ(data52_word(127), 0x0F30);
}

}  // namespace
