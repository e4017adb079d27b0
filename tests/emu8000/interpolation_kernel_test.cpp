// The voices' inner loops give, frame by frame, exactly the one-point arithmetic, whichever way
// they fetch the words (neighbours in registers, or gathered) and however many buses they feed,
// with the plain kernels and with the AVX2 ones alike.
#include <gtest/gtest.h>

#include <vector>

#include "emu8000/interpolation_kernel.h"
#include "emu8000/kernel_set.h"

namespace {

// Each test runs with either kernel set (the AVX2 one where the processor has it).
class InterpolationKernel : public testing::TestWithParam<emu::KernelSet> {
 protected:
  void SetUp() override {
    before_ = emu::use_kernels(GetParam());
    if (GetParam() == emu::KernelSet::avx2 && !emu::avx2_kernels()) GTEST_SKIP() << "this processor has no AVX2";
  }
  void TearDown() override { emu::use_kernels(before_); }

 private:
  emu::KernelSet before_ = emu::KernelSet::plain;
};

INSTANTIATE_TEST_SUITE_P(EitherKernelSet, InterpolationKernel,
                         testing::Values(emu::KernelSet::plain, emu::KernelSet::avx2),
                         [](const testing::TestParamInfo<emu::KernelSet>& tested) {
                           return tested.param == emu::KernelSet::avx2 ? "avx2" : "plain";
                         });

TEST_P(InterpolationKernel, EveryFrameIsTheOnePointArithmeticBitForBit) {
  std::vector<std::int16_t> words(4096);
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = static_cast<std::int16_t>((i * 7919 + 13) % 65536 - 32768);
  // Pitches from a crawl to the fastest (0xFFFF = almost 4 words a frame), odd frame counts and
  // runs longer than the chunks of shared segments.
  for (const std::uint32_t step : {0x0U, 0x1234U, 0x8FFFU, 0x9000U, 0x9001U, 0x10000U, 0x18000U, 0x2AAAAU, 0x3FFFCU}) {
    for (const std::uint32_t count : {1U, 7U, 8U, 29U, 300U, 512U}) {
      // With only the words the frames need, and with more after them (the last few frames can
      // then go as a group of eight); nothing past the row is written either way.
      for (const bool spare_words : {false, true}) {
        for (const bool steady : {false, true}) {
          const std::uint32_t rel0 = 0x5A5A;
          std::vector<float> gain(count);
          for (std::uint32_t k = 0; k < count; ++k)
            gain[k] = steady ? 40000.0F : 65535.0F - 37.0F * static_cast<float>(k);
          std::vector<float> row(count + 8, -1.0F), expected(count + 8, -1.0F);
          const std::uint32_t last = (rel0 + (count - 1) * step) >> 16;
          const auto available = spare_words ? static_cast<std::uint32_t>(words.size()) : last + 4;
          emu::interpolate_row(words.data(), available, rel0, step, count, steady ? nullptr : gain.data(), 40000.0F,
                               row.data());
          for (std::uint32_t k = 0; k < count; ++k) {
            const std::uint32_t rel = rel0 + k * step;
            const std::int16_t* w = words.data() + (rel >> 16);
            expected[k] = emu::b_spline(w[0], w[1], w[2], w[3], emu::fraction_of(rel)) * gain[k];
          }
          EXPECT_EQ(row, expected) << step << " " << count << " " << steady << " " << spare_words;
        }
      }
    }
  }
}

TEST_P(InterpolationKernel, RowsMixIntoThePlanesInVoiceOrder) {
  for (const int voices : {1, 3, 6, 9}) {
    for (const std::uint32_t count : {5U, 16U, 203U}) {
      std::vector<std::vector<float>> rows(static_cast<std::size_t>(voices), std::vector<float>(count));
      std::vector<const float*> row_data;
      // No voice feeds the reverb plane; voice 2 feeds only the dry left.
      float gains[9][emu::mix_planes] = {};
      for (int v = 0; v < voices; ++v) {
        const auto i = static_cast<std::size_t>(v);
        for (std::uint32_t k = 0; k < count; ++k)
          rows[i][k] = static_cast<float>((v + 1) * 1000 + static_cast<int>(k) * (v % 2 ? -3 : 1)) / 7.0F;
        row_data.push_back(rows[i].data());
        const float g = 0.1F + 0.07F * static_cast<float>(v);
        const float dry_and_chorus[3] = {g, 1.0F - g, g / 3.0F};
        for (int o = 0; o < 3; ++o) gains[v][o] = v == 2 ? (o == 0 ? 0.5F : 0.0F) : dry_and_chorus[o];
      }
      std::vector<std::vector<float>> planes(emu::mix_planes, std::vector<float>(count, 99.0F));
      float* plane_data[emu::mix_planes];
      for (int o = 0; o < emu::mix_planes; ++o) plane_data[o] = planes[static_cast<std::size_t>(o)].data();
      emu::mix_rows(row_data.data(), gains, voices, count, plane_data);
      for (int o = 0; o < emu::mix_planes; ++o) {
        for (std::uint32_t k = 0; k < count; ++k) {
          float sum = 0.0F;
          for (std::size_t v = 0; v < rows.size(); ++v) sum += rows[v][k] * gains[v][o];
          ASSERT_EQ(planes[static_cast<std::size_t>(o)][k], sum) << voices << " " << o << " " << k;
        }
      }
    }
  }
}

TEST_P(InterpolationKernel, OutputFramesAreAQuarterSaturatedAndRoundedHalfUp) {
  const std::vector<float> in = {0.0F,  1.0F,      2.0F,      -2.0F,      -2.1F,      6.0F,  -6.0F, 4000.0F, 1e9F,
                                 -1e9F, 131068.0F, 131070.0F, -131072.0F, -131074.0F, 10.0F, -9.9F, 3.0F};
  const std::vector<std::int16_t> expected = {0,      0,     1,     0,      -1,     2, -1, 1000, 32767,
                                              -32768, 32767, 32767, -32768, -32768, 3, -2, 1};
  // The values as the left run of frames, and backwards as the right (17 frames: two
  // whole groups of eight and one over).
  const std::vector<float> right(in.rbegin(), in.rend());
  std::vector<std::int16_t> frames(2 * in.size());
  emu::output_frames(in.data(), right.data(), frames.data(), static_cast<std::uint32_t>(in.size()));
  for (std::size_t k = 0; k < in.size(); ++k) {
    EXPECT_EQ(frames[2 * k], expected[k]) << k;
    EXPECT_EQ(frames[2 * k + 1], expected[in.size() - 1 - k]) << k;
  }
}

}  // namespace
