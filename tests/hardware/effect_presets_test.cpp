// Both preset writers for every preset: the registers in their order, the first words of each
// preset, every preset's words its own, and the names shown on screen.
#include "hardware/effect_presets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "pc/interrupt_state.h"
#include "scripted_card.h"
#include "support/recording_bus.h"

namespace {

using test::standard620;

constexpr WORD D1 = 0xA20, D2 = 0xA22;

// The name of each preset and the first words it writes (of 28 for reverb, of 5 for chorus),
// where most presets already differ.
struct Preset {
  const char* name;
  const char* words;  // hexadecimal, word 0 first
};

// clang-format off
const Preset reverb_presets[13] = {
    {"Room 1               ", "B488 A450 9550 84B5"}, {"Room 2               ", "B488 A458 9558 84B5"},
    {"Room 3               ", "B488 A460 9560 84B5"}, {"Hall 1               ", "B488 A470 9570 84B5"},
    {"Hall 2               ", "B488 A470 9570 84B5"}, {"Plate Reverb         ", "B4FF A470 9570 84B5"},
    {"Delay                ", "B4FF A470 9500 84B5"}, {"Panning Delay        ", "B4FF A490 9590 8474"},
    {"Stereo Delay         ", "B4FF A402 9502 84B5"}, {"Stereo Delay + Room 1", "B4FF A402 9540 84B5"},
    {"Stereo Feedback      ", "B4FF A402 9502 84B5"}, {"Cathedral            ", "B4C0 A4A0 95A0 84BF"},
    {"Conrete Room         ", "B4FF A4D0 95E0 8480"},
};
// clang-format on

// clang-format off
const Preset chorus_presets[13] = {
    {"Chorus 1                ", "E600 03F6"}, {"Chorus 2                ", "E608 031A"},
    {"Chorus 3                ", "E610 031A"}, {"Chorus 4                ", "E620 0269"},
    {"Feedback Chorus         ", "E680 04D3"}, {"Flanger                 ", "E6E0 044E"},
    {"Short Delay             ", "E600 0B06"}, {"Short Delay + Feedback  ", "E6C0 0B06"},
    {"Panning Delay           ", "E600 0A00"}, {"Panning Delay + Feedback", "E6C0 0A00"},
    {"Panning Delay + Flanger ", "E6E0 0A00"}, {"Spatial Stereo          ", "E600 0360"},
    {"Android Chorus          ", "E6F0 031A"},
};
// clang-format on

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
// clang-format off
constexpr Register reverb_registers[28] = {
    {0x43, D1}, {0x45, D1}, {0x7F, D2}, {0x47, D1}, {0x54, D2}, {0x56, D2}, {0x4F, D1},
    {0x57, D1}, {0x5F, D1}, {0x47, D2}, {0x4F, D2}, {0x57, D2}, {0x5D, D2}, {0x5F, D2},
    {0x61, D1}, {0x63, D1}, {0x49, D1}, {0x4B, D1}, {0x51, D1}, {0x53, D1}, {0x59, D1},
    {0x5B, D1}, {0x41, D2}, {0x43, D2}, {0x49, D2}, {0x4B, D2}, {0x51, D2}, {0x53, D2},
};
// clang-format on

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

struct Write {
  WORD pointer, port, value;
  bool operator==(const Write&) const = default;
};

// The 16-bit writes a preset writer makes for one preset: each a pointer write, then one
// data-port write.
std::vector<Write> writes_of(void (*writer)(BYTE), int type) {
  test::RecordingBus recording;
  writer(static_cast<BYTE>(type));
  const std::vector<test::Recorded>& transfers = recording.transfers();
  std::vector<Write> writes;
  for (std::size_t i = 0; i + 1 < transfers.size(); i += 2) {
    EXPECT_EQ(transfers[i].port, 0xE22);
    writes.push_back({transfers[i].value, transfers[i + 1].port, transfers[i + 1].value});
  }
  return writes;
}

std::vector<Write> reverb_writes(int type) { return writes_of(awe32SetReverbType, type); }
std::vector<Write> chorus_writes(int type) { return writes_of(awe32SetChorusType, type); }

TEST_P(PresetWriters, ReverbWritesItsTwentyEightRegistersInOrder) {
  const int type = GetParam();
  const std::vector<Write> writes = reverb_writes(type);
  ASSERT_EQ(writes.size(), 28u);
  for (std::size_t k = 0; k < 28; ++k) {
    EXPECT_EQ(writes[k].pointer, reverb_registers[k].pointer) << "write " << k;
    EXPECT_EQ(writes[k].port, reverb_registers[k].port) << "write " << k;
  }
  const std::vector<WORD> first = words_of(reverb_presets[type].words);
  for (std::size_t k = 0; k < first.size(); ++k) EXPECT_EQ(writes[k].value, first[k]) << "word " << k;
  EXPECT_EQ(sections_ended, 28);  // each write is one access
}

TEST_P(PresetWriters, ChorusWritesItsFiveWordsThenHwcf6AndHwcf7) {
  const int type = GetParam();
  const std::vector<Write> writes = chorus_writes(type);
  ASSERT_EQ(writes.size(), 7u);
  for (std::size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(writes[k].pointer, chorus_registers[k].pointer) << "write " << k;
    EXPECT_EQ(writes[k].port, chorus_registers[k].port) << "write " << k;
  }
  const std::vector<WORD> first = words_of(chorus_presets[type].words);
  for (std::size_t k = 0; k < first.size(); ++k) EXPECT_EQ(writes[k].value, first[k]) << "word " << k;
  EXPECT_EQ(writes[5], (Write{0x2D, D1, 0x8000}));
  EXPECT_EQ(writes[6], (Write{0x2E, D1, 0x0000}));
  EXPECT_EQ(sections_ended, 7);
}

// Presets that begin alike (Hall 1 and Hall 2, Stereo Delay and Stereo Feedback) differ
// further on: no two presets write the same words.
TEST_P(PresetWriters, WritesWordsNoOtherPresetWrites) {
  const int type = GetParam();
  for (int other = 0; other < 13; ++other) {
    if (other == type) continue;
    EXPECT_NE(reverb_writes(type), reverb_writes(other)) << "reverb " << other;
    EXPECT_NE(chorus_writes(type), chorus_writes(other)) << "chorus " << other;
  }
}

TEST_P(PresetWriters, NamesFillTheirFieldsExactly) {
  const int type = GetParam();
  EXPECT_STREQ(ep1s[type], chorus_presets[type].name);
  EXPECT_STREQ(ep2s[type], reverb_presets[type].name);
  EXPECT_EQ(std::strlen(ep1s[type]), 24u);
  EXPECT_EQ(std::strlen(ep2s[type]), 21u);
}

INSTANTIATE_TEST_SUITE_P(EveryPreset, PresetWriters, testing::Range(0, 13),
                         [](const testing::TestParamInfo<int>& preset) {
                           return "Preset" + std::to_string(preset.param);
                         });

}  // namespace
