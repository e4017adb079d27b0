// The status screen on the console grid: the frame cell by cell, the centred title, every
// live field at its column with its colour and width, and the effect names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/settings.h"
#include "hardware/effect_presets.h"
#include "loader/song.h"
#include "pc/console_grid.h"
#include "platform/console.h"
#include "player/pitch_tables.h"
#include "player/player_state.h"
#include "screen/status_screen.h"

namespace {

// The low four bits of an attribute are the text colour and the bits above them the background, so
// 0x1F is colour 15 on colour 1.
constexpr BYTE title_colours = 0x1F;   // white on blue
constexpr BYTE status_colours = 0x17;  // light grey on blue
constexpr BYTE block_colours = 0x07;   // light grey on black
constexpr BYTE label_colours = 0x0B;   // light cyan on black
constexpr BYTE value_colours = 0x03;   // cyan on black
constexpr BYTE effect_colours = 0x0F;  // white on black

// Columns and rows count from 1, as on an 80 by 25 screen. The text is compared as a whole and the
// attribute cell by cell, so a field that is right in wording but partly in another colour still
// fails.
void expect_field(int column, int row, const std::string& text, BYTE attribute) {
  EXPECT_EQ(pc::console_text(column, row, static_cast<int>(text.size())), text) << "at " << column << "," << row;
  for (int i = 0; i < static_cast<int>(text.size()); ++i)
    EXPECT_EQ(pc::console_cell(column + i, row).attribute, attribute) << "at " << column + i << "," << row;
}

// A default Cell is what the clear leaves after console_reset(), so this also catches spaces
// printed in another colour.
void expect_blank(int column, int row, int length) {
  for (int i = 0; i < length; ++i)
    EXPECT_EQ(pc::console_cell(column + i, row), pc::Cell{}) << "at " << column + i << "," << row;
}

class StatusScreen : public ::testing::Test {
 protected:
  // The song has 18 positions and 21 patterns, and the screen shows the last index of each, 017
  // and 020. Position 5 holds pattern 12, so the two numbers cannot be mistaken for one another.
  // The period of 428 keeps each channel inside the pitch table.
  void SetUp() override {
    pc::console_reset();
    song = SONG{};
    std::strcpy(song.name, "fixture");
    song.no_channel = 4;
    song.no_pattern = 21;
    song.no_position = 18;
    song.position[5] = 12;
    play = PLAYSTATE{};
    play.pos = 5;
    play.row = 33;
    play.tick = 2;
    play.speed = 6;
    play.patterndelay = 1;
    play.bpm = 125;
    for (CHANNEL& c : channel) {
      c = CHANNEL{};
      c.period = 428;
    }
    config = CONFIG{5, 40, 2, 4};
  }
};

// The gaps are the places that play_screen() fills with numbers; the labels and the fixed /63 are
// already in the frame.
const std::string status_frame = "  Position:    /    Pattern:    /    Row:   /63 Tick:    /    BPM:             ";

// With an empty song name, row 1 holds only the program title: 14 characters and 66 spaces make
// the full 80 columns.
TEST_F(StatusScreen, FrameCellByCell) {
  song.name[0] = '\0';
  init_screen();
  expect_field(1, 1, "  Quenda v.75 " + std::string(66, ' '), title_colours);
  for (int row = 2; row <= 24; ++row) expect_blank(1, row, 80);
  ASSERT_EQ(status_frame.size(), 79U);
  expect_field(1, 25, status_frame, status_colours);
  EXPECT_EQ(pc::console_cell(80, 25), pc::Cell{});  // the last cell is never written
}

// Foreground 2 on background 4 is attribute 0x42. The clear has to take the colours in force and
// not a fixed pair, and cell (80, 25) still shows them because nothing is printed over it.
TEST_F(StatusScreen, FrameClearsInTheAttributeInForce) {
  console_foreground(2);
  console_background(4);
  console_goto(10, 10);
  console_printf("old");
  init_screen();
  EXPECT_EQ(pc::console_cell(10, 10), (pc::Cell{' ', 0x42}));
  EXPECT_EQ(pc::console_cell(80, 25), (pc::Cell{' ', 0x42}));
}

TEST_F(StatusScreen, TitleCentredOnColumn40) {
  struct Case {
    const char* name;
    int column;
  };
  // The column is 40 minus half the length, rounded down: 11 characters start at 40 - 5 = 35 and
  // 20 characters at 30. The cells on both sides must be spaces, so a name that is cut short or
  // runs on is noticed.
  for (const Case& c : {Case{"A", 40}, Case{"eleven char", 35}, Case{"twenty characters!!!", 30}}) {
    pc::console_reset();
    std::strcpy(song.name, c.name);
    init_screen();
    const std::string name = c.name;
    expect_field(c.column, 1, name, title_colours);
    expect_field(1, 1, "  Quenda v.75 ", title_colours);
    EXPECT_EQ(pc::console_text(c.column - 1, 1, 1), " ");
    EXPECT_EQ(pc::console_text(c.column + static_cast<int>(name.size()), 1, 1), " ") << c.name;
  }
}

TEST_F(StatusScreen, LiveFieldsOfAFourChannelSong) {
  init_screen();
  channel[0] = CHANNEL{};
  channel[0].sample = 7;
  channel[0].period = 428;
  channel[0].vibrato = 2;
  channel[0].finetune = 3;
  channel[0].arpeggio = 341;
  channel[0].volume = 40;
  channel[0].tremolo = -8;
  channel[0].effect = 10;
  channel[0].data = 0x04;
  play_screen();

  expect_field(45, 19, std::string("FX Type 1: ") + ep1s[2], block_colours);
  expect_field(45, 20, "FX Type 1 Level: 005", block_colours);
  expect_field(45, 22, std::string("FX Type 2: ") + ep2s[4], block_colours);
  expect_field(45, 23, "FX Type 2 Level: 040", block_colours);
  // The names carry their own padding. The 11 characters of the label and these 24 take columns 45
  // to 79; the second line ends at column 76.
  EXPECT_EQ(std::strlen(ep1s[2]), 24U);
  EXPECT_EQ(std::strlen(ep2s[4]), 21U);

  expect_field(1, 25, "  Position: 005/017 Pattern: 012/020 Row: 33/63 Tick: 002/006 BPM: 125         ",
               status_colours);

  // The table begins at period 113. Period 428 plus vibrato 2 looks up entry 317, and finetune and
  // arpeggio are added to the word found there. In the same way the volume shown is 40 - 8 = 32.
  const WORD pitch = static_cast<WORD>(freq_pal[430 - 113] + 3 + 341);
  char digits[8];
  std::snprintf(digits, sizeof digits, "%05u", static_cast<unsigned>(pitch));
  expect_field(2, 3, "1:", label_colours);
  expect_field(5, 3, "Volume Slide            ", effect_colours);
  expect_field(30, 3, "07", value_colours);
  expect_field(33, 3, digits, value_colours);
  expect_field(39, 3, "32", value_colours);
  // Cells between the fields stay as the clear left them.
  expect_blank(1, 3, 1);
  expect_blank(4, 3, 1);
  expect_blank(29, 3, 1);
  expect_blank(32, 3, 1);
  expect_blank(38, 3, 1);
  expect_blank(41, 3, 40);

  // The other three channels have effect 0 with data 0, which prints 24 spaces in the effect
  // colours and not untouched cells.
  for (int i = 1; i < 4; ++i) {
    expect_field(2, 3 + i, std::to_string(i + 1) + ":", label_colours);
    expect_field(5, 3 + i, std::string(24, ' '), effect_colours);
    expect_field(30, 3 + i, "00", value_colours);
    std::snprintf(digits, sizeof digits, "%05u", static_cast<unsigned>(freq_pal[428 - 113]));
    expect_field(33, 3 + i, digits, value_colours);
    expect_field(39, 3 + i, "00", value_colours);
  }
  // Rows 7 to 10 belong to channels 5 to 8 and must stay empty in a song of four.
  for (int row = 7; row <= 10; ++row) expect_blank(1, row, 80);
  for (int row : {2, 11, 12, 13, 14, 15, 16, 17, 18, 21, 24}) expect_blank(1, row, 80);
  expect_blank(1, 19, 44);
  // play_screen() changes colours many times, so the attribute it leaves in force is checked as
  // well; whatever prints next would use it.
  EXPECT_EQ(pc::console_grid().attribute, block_colours);
}

// Samples run from 24 to 31 and volumes from 0 to 63 in steps of 9. Each row therefore has its own
// values, and none is altered by the volume limit of 64.
TEST_F(StatusScreen, ChannelRowsOfAnEightChannelSong) {
  song.no_channel = 8;
  init_screen();
  for (int i = 0; i < 8; ++i) {
    channel[i].sample = static_cast<BYTE>(i + 24);
    channel[i].volume = static_cast<std::int16_t>(i * 9);
  }
  play_screen();
  for (int i = 0; i < 8; ++i) {
    expect_field(2, 3 + i, std::to_string(i + 1) + ":", label_colours);
    expect_field(30, 3 + i, std::to_string(i + 24), value_colours);
    char volume[4];
    std::snprintf(volume, sizeof volume, "%02d", i * 9);
    expect_field(39, 3 + i, volume, value_colours);
  }
  expect_blank(1, 11, 80);
}

TEST_F(StatusScreen, EffectNames) {
  // Effect 0 has a name only when its data is not zero. Effect 14 takes its name from a second
  // table by the high half of the data: 0xC3 picks entry 12, NoteCut, and 0x0E picks entry 0, Set
  // Filter.
  struct Case {
    BYTE effect;
    BYTE data;
    std::string shown;
  };
  // clang-format off
  const Case cases[] = {
      {0, 0x00, std::string(24, ' ')},
      {0, 0x37, "Arpeggio                "},
      {8, 0x00, std::string(24, ' ')},
      {8, 0x5A, std::string(24, ' ')},
      {14, 0xC3, "NoteCut" + std::string(17, ' ')},
      {14, 0x80, std::string(24, ' ')},
      {14, 0x0E, "Set Filter" + std::string(14, ' ')},
      {15, 0x06, "Set Speed/BPM           "},
  };
  // clang-format on
  init_screen();
  // The screen is not cleared between cases, so each name must fill all 24 columns or the end of
  // the one before would remain visible.
  for (const Case& c : cases) {
    channel[1].effect = c.effect;
    channel[1].data = c.data;
    channel[1].sample = 0;
    play_screen();
    expect_field(5, 4, c.shown, effect_colours);
    EXPECT_EQ(pc::console_text(30, 4, 2), "00");
  }
}

// The main effect names are stored at full width, while those of effect 14 are stored short and
// have to be padded when printed.
TEST_F(StatusScreen, NameTablesHaveTheirWidths) {
  for (const char* name : effect_string) EXPECT_EQ(std::strlen(name), 24U) << name;
  EXPECT_STREQ(eeffect_string[8], " ");
  EXPECT_STREQ(eeffect_string[12], "NoteCut");
}

// The limits apply to the sums. Volume 70 shows as 64 and -3 as 00; period 900 is held to 856,
// entry 743, and 100 to 113, entry 0. Finetune and arpeggio, -2 + 5 = 3, are added only after the
// lookup.
TEST_F(StatusScreen, VolumeAndPitchAreHeldToTheirRanges) {
  init_screen();
  channel[0].volume = 60;
  channel[0].tremolo = 10;  // V = 70
  channel[1].volume = 2;
  channel[1].tremolo = -5;  // V = -3
  channel[0].period = 850;
  channel[0].vibrato = 50;  // P = 900
  channel[0].finetune = -2;
  channel[0].arpeggio = 5;
  channel[1].period = 110;
  channel[1].vibrato = -10;  // P = 100
  play_screen();
  EXPECT_EQ(pc::console_text(39, 3, 2), "64");
  EXPECT_EQ(pc::console_text(39, 4, 2), "00");
  char digits[8];
  std::snprintf(digits, sizeof digits, "%05u", static_cast<unsigned>(static_cast<WORD>(freq_pal[743] + 3)));
  EXPECT_EQ(pc::console_text(33, 3, 5), digits);
  std::snprintf(digits, sizeof digits, "%05u", static_cast<unsigned>(freq_pal[0]));
  EXPECT_EQ(pc::console_text(33, 4, 5), digits);
}

// The arpeggio values are worked out from the first table entry, so the sums are 0xFFFF and
// 0x10004 whatever that entry is. The second must show as 4: the sum wraps and is not held at
// 65535.
TEST_F(StatusScreen, PitchWordWrapsInSixteenBits) {
  init_screen();
  channel[0].period = 113;
  channel[0].arpeggio = static_cast<std::int16_t>(0x10000 - freq_pal[0] - 1);  // sum = 0xFFFF
  channel[1].period = 113;
  channel[1].arpeggio = static_cast<std::int16_t>(0x10000 - freq_pal[0] + 4);  // sum = 0x10004
  play_screen();
  EXPECT_EQ(pc::console_text(33, 3, 5), "65535");
  EXPECT_EQ(pc::console_text(33, 4, 5), "00004");
}

TEST_F(StatusScreen, PitchTableFollowsPlayFreq) {
  init_screen();
  play.freq = 1;
  play_screen();
  char digits[8];
  std::snprintf(digits, sizeof digits, "%05u", static_cast<unsigned>(freq_ntsc[428 - 113]));
  EXPECT_EQ(pc::console_text(33, 3, 5), digits);
  // If both tables had the same entry here, the check above would pass with either one and prove
  // nothing.
  ASSERT_NE(freq_ntsc[428 - 113], freq_pal[428 - 113]);
}

// The ends of the ranges: zeros must keep their leading digits, level 255 must fit its three, and
// type 12 is the last name in each table.
TEST_F(StatusScreen, StartOfSongAndLevelDigits) {
  play.pos = 0;
  play.row = 0;
  play.tick = 0;
  song.position[0] = 0;
  config = CONFIG{0, 255, 12, 12};
  init_screen();
  play_screen();
  expect_field(1, 25, "  Position: 000/017 Pattern: 000/020 Row: 00/63 Tick: 000/006 BPM: 125         ",
               status_colours);
  EXPECT_EQ(pc::console_text(45, 20, 20), "FX Type 1 Level: 000");
  EXPECT_EQ(pc::console_text(45, 23, 20), "FX Type 2 Level: 255");
  EXPECT_EQ(pc::console_text(45, 19, 35), std::string("FX Type 1: ") + ep1s[12]);
  EXPECT_EQ(pc::console_text(45, 22, 32), std::string("FX Type 2: ") + ep2s[12]);
}

}  // namespace
