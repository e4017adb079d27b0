// The whole initialisation, transfer by transfer, on a scripted card: the identification word
// 0x000C, a sample counter stepping every fourth read, sound memory that reads 0 (so the
// sizing ends after its first check) and a chosen HWCF2 at the end. The two sample-counter
// waits are shown as one line each ("wc_wait N", N the ticks they waited for), and each load
// of the effects engine (128 words to INIT1-INIT4 in order) as "effects pass"; the words of
// those loads are checked apart, by the values that tell their rule and their order, and by
// what they leave: the registers of reverb preset 4 and chorus preset 2.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>

#include "hardware/card_setup.h"
#include "hardware/effect_presets.h"
#include "scripted_card.h"
#include "support/case_names.h"
#include "support/recording_bus.h"

namespace {

using Expected = test::ExpectedTransfers;
using hwtest::ScriptedCard;
using test::standard620;
using Lines = std::vector<std::string>;

constexpr WORD D0 = 0x620, D1 = 0xA20, D2 = 0xA22, D3 = 0xE20;

using Pass = std::array<WORD, 128>;

// The pointer and data port of word k of an effects-engine load: words 0-31 go to INIT1
// (pointer 0x40 + k, Data 1), 32-63 to INIT2 (0x40 + k % 32, Data 2), 64-95 to INIT3
// (0x60 + k % 32, Data 1), 96-127 to INIT4 (0x60 + k % 32, Data 2).
std::string init_pointer_line(int k) {
  char line[32];
  std::snprintf(line, sizeof line, "out16 0e22 %04x", (k < 64 ? 0x40 : 0x60) + k % 32);
  return line;
}
const char* init_data_prefix(int k) { return (k / 32) % 2 == 0 ? "out16 0a20 " : "out16 0a22 "; }

// The words of an effects-engine load that starts at lines[i], if one does.
bool effects_pass_at(const Lines& lines, std::size_t i, Pass& words) {
  if (i + 256 > lines.size()) return false;
  for (std::size_t k = 0; k < 128; ++k) {
    const std::string& pointer = lines[i + 2 * k];
    const std::string& data = lines[i + 2 * k + 1];
    const int word = static_cast<int>(k);
    if (pointer != init_pointer_line(word) || !data.starts_with(init_data_prefix(word))) return false;
    words[k] = static_cast<WORD>(std::stoul(data.substr(11), nullptr, 16));
  }
  return true;
}

// Replaces every run of WC reads (pointer 0x3B, then Data 2) by "wc_wait N", and every
// effects-engine load by "effects pass", its words kept in `passes`.
Lines folded(const Lines& lines, std::vector<Pass>* passes = nullptr) {
  Lines folded;
  for (std::size_t i = 0; i < lines.size();) {
    Pass words;
    if (effects_pass_at(lines, i, words)) {
      folded.push_back("effects pass");
      if (passes != nullptr) passes->push_back(words);
      i += 256;
      continue;
    }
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
  e.write(0x34, D1, 0);               // SMALR
  e.write(0x35, D1, 0);               // SMARR
  e.write(0x36, D1, 0);               // SMALW
  e.lines.push_back("effects pass");  // data52
  e.lines.push_back("wc_wait 1024");
  for (WORD channel = 0; channel < 20; ++channel) e.write32(0x20 + channel, D1, 0);
  e.lines.push_back("effects pass");  // data52, bit 15 set in the odd words
  e.lines.push_back("effects pass");  // data53, bit 15 set in the odd words
  e.write(0x29, D1, 0x0000);          // HWCF4
  e.write(0x2A, D1, 0x0083);          // HWCF5
  e.write(0x2D, D1, 0x8000);          // HWCF6
  e.write(0x2E, D1, 0x0000);          // HWCF7
  e.lines.push_back("effects pass");  // data53
  e.write(0xBE, D1, 0x807F);          // FM pass-through off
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
  EXPECT_EQ(folded(recording.lines()), expected_initialisation(c.final_hwcf2));
  EXPECT_EQ(awe32DramSize, 0u);
}

INSTANTIATE_TEST_SUITE_P(FinalHwcf2, Initialisation,
                         testing::Values(InitCase{0x0043, 0}, InitCase{0x0040, 0}, InitCase{0x0003, 1},
                                         InitCase{0xFFBF, 1}),
                         test::NamedByPrinting{});

TEST(Initialisation, AFailedIdentificationWordWritesNothing) {
  test::use_card_ports(standard620);
  ScriptedCard card(standard620, [](WORD, WORD) -> WORD { return 0x001D; });
  test::RecordingBus recording;
  EXPECT_EQ(awe32InitHardware(), 1);
  EXPECT_EQ(recording.lines(), (Lines{"out16 0e22 00e0", "in16 0e20 001d"}));
}

// The initialisation on a scripted card as in the test above, HWCF2 reading 0x0040.
class InitialisedCard {
 public:
  InitialisedCard() {
    test::use_card_ports(standard620);
    test::RecordingBus recording;
    EXPECT_EQ(awe32InitHardware(), 0);
    folded(recording.lines(), &passes);
  }

  int wc_reads = 0;
  ScriptedCard card{standard620, [this](WORD port, WORD pointer) -> WORD {
                      if (port == D3 && pointer == 0xE0) return 0x000C;
                      if (port == D2 && pointer == 0x3B) return static_cast<WORD>(0x8000 + wc_reads++ / 4);
                      if (port == D1 && pointer == 0x3E) return 0x0040;
                      return 0;
                    }};
  std::vector<Pass> passes;  // the effects-engine loads, in order
};

Pass with_bit15_in_odd_words(const Pass& words) {
  Pass set = words;
  for (std::size_t k = 1; k < set.size(); k += 2) set[k] = static_cast<WORD>(set[k] | 0x8000);
  return set;
}

TEST(Initialisation, LoadsData52ByItsRuleThenData53) {
  InitialisedCard init;
  ASSERT_EQ(init.passes.size(), 4u);
  // data52, word 2j = 0x03FF + 0x0400 j and word 2j + 1 = 0x0030 + 0x0100 (j mod 16): the
  // first three pairs, the pair where j mod 16 comes round to 0 (j = 16), the last two.
  const Pass& data52 = init.passes[0];
  const std::pair<std::size_t, WORD> data52_words[] = {{0, 0x03FF},   {1, 0x0030},   {2, 0x07FF},   {3, 0x0130},
                                                       {4, 0x0BFF},   {5, 0x0230},   {32, 0x43FF},  {33, 0x0030},
                                                       {124, 0xFBFF}, {125, 0x0E30}, {126, 0xFFFF}, {127, 0x0F30}};
  for (const auto& [k, word] : data52_words) EXPECT_EQ(data52[k], word) << "data52 word " << k;
  // data53: the first and the last word that each of INIT1-INIT4 receives.
  const Pass& data53 = init.passes[3];
  const std::pair<std::size_t, WORD> data53_words[] = {{0, 0x0C10},  {31, 0x7224}, {32, 0x0DA4}, {63, 0x45C3},
                                                       {64, 0x0000}, {95, 0x0C55}, {96, 0x3EC9}, {127, 0x9570}};
  for (const auto& [k, word] : data53_words) EXPECT_EQ(data53[k], word) << "data53 word " << k;
  // The passes between: the same two arrays with bit 15 set in every odd word.
  EXPECT_EQ(init.passes[1], with_bit15_in_odd_words(data52));
  EXPECT_EQ(init.passes[2], with_bit15_in_odd_words(data53));
}

// The last load, with HWCF4-HWCF7 before it, leaves the effects engine as reverb preset 4
// (Hall 2) and chorus preset 2 (Chorus 3) set it: choosing those presets now changes nothing.
TEST(Initialisation, LeavesTheEffectsAsReverbPreset4AndChorusPreset2) {
  InitialisedCard init;
  const std::map<std::pair<WORD, WORD>, WORD> after_init = init.card.written;
  test::RecordingBus recording;
  awe32SetReverbType(4);
  awe32SetChorusType(2);
  EXPECT_EQ(recording.lines().size(), 2u * (28 + 7));  // every register of both presets written
  EXPECT_EQ(init.card.written, after_init);
  // Another preset does change them.
  awe32SetReverbType(0);
  EXPECT_NE(init.card.written, after_init);
}

}  // namespace
