// The constant tables against values worked out from their rules.
#include "player/pitch_tables.h"
#include "loader/finetune_table.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// freq_pal runs on the PAL period clock, 3546895 Hz, and freq_ntsc on the NTSC one, 3579545 Hz:
// 57344 + 4096 log2(C / (P x 44100)), rounded down. For P = 428: log2(3546895 / 18874800) =
// -2.41183, so 57344 - 9878.87 = 47465.13; with 3579545, -2.39861 gives 47519.28.
TEST(PitchTables, TellingPeriods) {
  struct Row {
    int period;
    WORD pal;
    WORD ntsc;
  };
  const Row rows[] = {{113, 55334, 55388}, {214, 51561, 51615}, {428, 47465, 47519}, {856, 43369, 43423}};
  for (const Row& row : rows) {
    EXPECT_EQ(freq_pal[row.period - 113], row.pal) << row.period;
    EXPECT_EQ(freq_ntsc[row.period - 113], row.ntsc) << row.period;
  }
}

// The two clocks are 0.01322 octaves (54.15 units) apart, so every row differs by 54 or 55, and
// each table falls from period to period.
TEST(PitchTables, TheTablesFallStrictlyAndStay54Or55UnitsApart) {
  for (int i = 0; i < 744; ++i) {
    const int gap = freq_ntsc[i] - freq_pal[i];
    EXPECT_TRUE(gap == 54 || gap == 55) << i;
    if (i > 0) {
      EXPECT_LT(freq_pal[i], freq_pal[i - 1]) << i;
      EXPECT_LT(freq_ntsc[i], freq_ntsc[i - 1]) << i;
    }
  }
}

TEST(VolumeTable, TellingRows) {
  const std::pair<int, int> rows[] = {{0, 255}, {1, 96}, {2, 80}, {4, 64}, {8, 48}, {16, 32},
                                      {32, 16}, {48, 7}, {60, 1}, {61, 1}, {62, 1}, {63, 0}};
  for (const auto& [volume, attenuation] : rows) EXPECT_EQ(vol_table[volume], attenuation) << volume;
}

TEST(SineTable, HalfPeriodScaledTo255) {
  const BYTE rising[17] = {0, 24, 49, 74, 97, 120, 141, 161, 180, 197, 212, 224, 235, 244, 250, 253, 255};
  for (int i = 0; i <= 16; ++i) EXPECT_EQ(sinetable[i], rising[i]) << i;
  for (int i = 17; i < 32; ++i) EXPECT_EQ(sinetable[i], rising[32 - i]) << i;
}

TEST(FinetuneSteps, EighthsOfASemitone) {
  const std::int16_t steps[16] = {0, 43, 85, 128, 171, 213, 256, 299, -341, -299, -256, -213, -171, -128, -85, -43};
  for (int n = 0; n < 16; ++n) EXPECT_EQ(finetune[n], steps[n]) << n;
}

}  // namespace
