// Both preset writers for every preset: the registers in their order, the words of each
// preset, and the names shown on screen.
#include "hardware/effect_presets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "platform/interrupt_state.h"
#include "scripted_card.h"
#include "support/recording_bus.h"

namespace {

using Expected = test::ExpectedTransfers;
using test::standard620;

constexpr WORD D1 = 0xA20, D2 = 0xA22;

struct Preset {
  const char* name;
  const char* words;  // hexadecimal, word 0 first
};

const Preset reverb_presets[13] = {
    {"Room 1               ",
     "B488 A450 9550 84B5 383A 3EB5 72F4 72A4 7254 7204 7204 7204 4416 4516 "
     "A490 A590 842A 852A 842A 852A 8429 8529 8429 8529 8428 8528 8428 8528"},
    {"Room 2               ",
     "B488 A458 9558 84B5 383A 3EB5 7284 7254 7224 7224 7254 7284 4448 4548 "
     "A440 A540 842A 852A 842A 852A 8429 8529 8429 8529 8428 8528 8428 8528"},
    {"Room 3               ",
     "B488 A460 9560 84B5 383A 3EB5 7284 7254 7224 7224 7254 7284 4416 4516 "
     "A490 A590 842C 852C 842C 852C 842B 852B 842B 852B 842A 852A 842A 852A"},
    {"Hall 1               ",
     "B488 A470 9570 84B5 383A 3EB5 7284 7254 7224 7224 7254 7284 4448 4548 "
     "A440 A540 842B 852B 842B 852B 842A 852A 842A 852A 8429 8529 8429 8529"},
    {"Hall 2               ",
     "B488 A470 9570 84B5 383A 3EB5 7254 7234 7224 7254 7264 7294 44C3 45C3 "
     "A404 A504 842A 852A 842A 852A 8429 8529 8429 8529 8428 8528 8428 8528"},
    {"Plate Reverb         ",
     "B4FF A470 9570 84B5 383A 3EB5 7234 7234 7234 7234 7234 7234 4448 4548 "
     "A440 A540 842A 852A 842A 852A 8429 8529 8429 8529 8428 8528 8428 8528"},
    {"Delay                ",
     "B4FF A470 9500 84B5 333A 39B5 7204 7204 7204 7204 7204 72F4 4400 4500 "
     "A4FF A5FF 8420 8520 8420 8520 8420 8520 8420 8520 8420 8520 8420 8520"},
    {"Panning Delay        ",
     "B4FF A490 9590 8474 333A 39B5 7204 7204 7204 7204 7204 72F4 4400 4500 "
     "A4FF A5FF 8420 8520 8420 8520 8420 8520 8420 8520 8420 8520 8420 8520"},
    {"Stereo Delay         ",
     "B4FF A402 9502 84B5 383A 3EB5 72F4 72A4 7254 7204 7204 7204 4416 4516 "
     "A490 A590 842A 852A 842A 852A 8429 8529 8429 8529 8428 8528 8428 8528"},
    {"Stereo Delay + Room 1",
     "B4FF A402 9540 84B5 383A 3EB5 72F4 72A4 7254 7204 7204 7204 4416 4516 "
     "A490 A590 842A 852A 842A 852A 8429 8529 8429 8529 8428 8528 8428 8528"},
    {"Stereo Feedback      ",
     "B4FF A402 9502 84B5 383A 3EB5 7214 7244 7274 72A4 72C4 72F4 4480 4580 "
     "A4FF A5FF 8420 8520 8420 8520 8420 8520 8420 8520 8420 8520 8420 8520"},
    {"Cathedral            ",
     "B4C0 A4A0 95A0 84BF 383A 3EB5 7254 7234 7224 7254 7264 7294 44C3 45C3 "
     "A404 A504 842A 852A 842A 852A 8429 8529 8429 8529 8428 8528 8428 8528"},
    {"Conrete Room         ",
     "B4FF A4D0 95E0 8480 333A 39B5 7204 7204 7204 7204 7204 72F4 4400 4500 "
     "A4FF A5FF 8420 8520 8420 8520 8420 8520 8420 8520 8420 8520 8420 8520"},
};

const Preset chorus_presets[13] = {
    {"Chorus 1                ", "E600 03F6 BC2C 0000 006D"},
    {"Chorus 2                ", "E608 031A BC6E 0000 017C"},
    {"Chorus 3                ", "E610 031A BC84 0000 0083"},
    {"Chorus 4                ", "E620 0269 BC6E 0000 017C"},
    {"Feedback Chorus         ", "E680 04D3 BCA6 0000 005B"},
    {"Flanger                 ", "E6E0 044E BC37 0000 0026"},
    {"Short Delay             ", "E600 0B06 BC00 E000 0083"},
    {"Short Delay + Feedback  ", "E6C0 0B06 BC00 E000 0083"},
    {"Panning Delay           ", "E600 0A00 BC00 E000 0083"},
    {"Panning Delay + Feedback", "E6C0 0A00 BC00 E000 0083"},
    {"Panning Delay + Flanger ", "E6E0 0A00 BC00 E000 0026"},
    {"Spatial Stereo          ", "E600 0360 BC00 F000 01FF"},
    {"Android Chorus          ", "E6F0 031A BC84 0000 0083"},
};

std::vector<WORD> words_of(const char* text) {
  std::istringstream in(text);
  std::vector<WORD> words;
  unsigned word = 0;
  while (in >> std::hex >> word) words.push_back(static_cast<WORD>(word));
  return words;
}

struct Register {
  WORD pointer, port;
};

// INIT1 ch 3, 5; INIT4 ch 31; INIT1 ch 7; INIT2 ch 20, 22; INIT1 ch 15, 23, 31; INIT2 ch 7, 15,
// 23, 29, 31; INIT3 ch 1, 3; INIT1 ch 9, 11, 17, 19, 25, 27; INIT2 ch 1, 3, 9, 11, 17, 19.
constexpr Register reverb_registers[28] = {
    {0x43, D1}, {0x45, D1}, {0x7F, D2}, {0x47, D1}, {0x54, D2}, {0x56, D2}, {0x4F, D1},
    {0x57, D1}, {0x5F, D1}, {0x47, D2}, {0x4F, D2}, {0x57, D2}, {0x5D, D2}, {0x5F, D2},
    {0x61, D1}, {0x63, D1}, {0x49, D1}, {0x4B, D1}, {0x51, D1}, {0x53, D1}, {0x59, D1},
    {0x5B, D1}, {0x41, D2}, {0x43, D2}, {0x49, D2}, {0x4B, D2}, {0x51, D2}, {0x53, D2},
};

// INIT3 ch 9, INIT3 ch 12, INIT4 ch 3, HWCF4, HWCF5.
constexpr Register chorus_registers[5] = {{0x69, D1}, {0x6C, D1}, {0x63, D2}, {0x29, D1}, {0x2A, D1}};

int sections_ended = 0;
void count_section_end() { ++sections_ended; }

class PresetWriters : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    test::use_card_ports(standard620);
    sections_ended = 0;
    previous_ = pc::set_section_end_hook(count_section_end);
  }
  void TearDown() override { pc::set_section_end_hook(previous_); }

 private:
  pc::SectionEndHook previous_ = nullptr;
};

TEST_P(PresetWriters, ReverbWritesItsTwentyEightWordsInOrder) {
  const int type = GetParam();
  const std::vector<WORD> words = words_of(reverb_presets[type].words);
  ASSERT_EQ(words.size(), 28u);
  Expected e(standard620);
  for (int k = 0; k < 28; ++k) e.write(reverb_registers[k].pointer, reverb_registers[k].port, words[k]);
  test::RecordingBus recording;
  awe32SetReverbType(static_cast<BYTE>(type));
  EXPECT_EQ(recording.lines(), e.lines);
  EXPECT_EQ(sections_ended, 28);  // each write is one access
}

TEST_P(PresetWriters, ChorusWritesItsFiveWordsThenHwcf6AndHwcf7) {
  const int type = GetParam();
  const std::vector<WORD> words = words_of(chorus_presets[type].words);
  ASSERT_EQ(words.size(), 5u);
  Expected e(standard620);
  for (int k = 0; k < 5; ++k) e.write(chorus_registers[k].pointer, chorus_registers[k].port, words[k]);
  e.write(0x2D, D1, 0x8000);
  e.write(0x2E, D1, 0x0000);
  test::RecordingBus recording;
  awe32SetChorusType(static_cast<BYTE>(type));
  EXPECT_EQ(recording.lines(), e.lines);
  EXPECT_EQ(sections_ended, 7);
}

TEST_P(PresetWriters, NamesFillTheirFieldsExactly) {
  const int type = GetParam();
  EXPECT_STREQ(ep1s[type], chorus_presets[type].name);
  EXPECT_STREQ(ep2s[type], reverb_presets[type].name);
  EXPECT_EQ(std::strlen(ep1s[type]), 24u);
  EXPECT_EQ(std::strlen(ep2s[type]), 21u);
}

INSTANTIATE_TEST_SUITE_P(EveryPreset, PresetWriters, testing::Range(0, 13));

}  // namespace
