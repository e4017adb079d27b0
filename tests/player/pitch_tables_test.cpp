// The constant tables against their defining rules and the values quoted for them.
#include "player/pitch_tables.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(PitchTables, TellingPeriods) {
  struct Row { int period; WORD pal; WORD ntsc; };
  const Row rows[] = {{113, 55388, 55334}, {214, 51615, 51561}, {428, 47519, 47465}, {856, 43423, 43369}};
  for (const Row& row : rows) {
    EXPECT_EQ(freq_pal[row.period - 113], row.pal) << row.period;
    EXPECT_EQ(freq_ntsc[row.period - 113], row.ntsc) << row.period;
  }
}

TEST(PitchTables, EveryEntryFollowsTheRuleAndFallsStrictly) {
  for (int i = 0; i < 744; ++i) {
    const double pal = std::floor(57344.0 + 4096.0 * std::log2(3579545.0 / ((i + 113) * 44100.0)));
    const double ntsc = std::floor(57344.0 + 4096.0 * std::log2(3546895.0 / ((i + 113) * 44100.0)));
    ASSERT_EQ(freq_pal[i], static_cast<WORD>(pal)) << i;
    ASSERT_EQ(freq_ntsc[i], static_cast<WORD>(ntsc)) << i;
    const int gap = freq_pal[i] - freq_ntsc[i];
    EXPECT_TRUE(gap == 54 || gap == 55) << i;
    if (i > 0) {
      EXPECT_LT(freq_pal[i], freq_pal[i - 1]) << i;
      EXPECT_LT(freq_ntsc[i], freq_ntsc[i - 1]) << i;
    }
  }
}

TEST(VolumeTable, TellingRowsAndTheRule) {
  const std::pair<int, int> rows[] = {{0, 255}, {1, 96}, {2, 80}, {4, 64}, {8, 48}, {16, 32},
                                      {32, 16}, {48, 7}, {60, 1}, {61, 1}, {62, 1}, {63, 0}};
  for (const auto& [volume, attenuation] : rows) EXPECT_EQ(vol_table[volume], attenuation) << volume;
  for (int v = 1; v < 64; ++v)
    EXPECT_EQ(vol_table[v], static_cast<BYTE>(std::floor(53.0 * std::log10(64.0 / v) + 0.5))) << v;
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
