#include "run_figures.h"

#include <gtest/gtest.h>

namespace {

// The card at 620h: pointer port E22h, the second block's first data port A20h.
void write_address(dosrun::UploadCounter& counter, std::uint64_t at) {
  counter.out16(0xE22, 0x0036, at);
  counter.out16(0xA20, 0x0004, at);
  counter.out16(0xA22, 0x0020, at);
}

TEST(UploadCounter, TheLongestStreamFromOneWriteAddressIsTheUpload) {
  dosrun::UploadCounter counter(std::uint16_t{0x620});
  write_address(counter, 0);  // the memory sizing's few words
  counter.out16(0xE22, 0x003A, 1);
  for (int i = 0; i < 3; ++i) counter.out16(0xA20, 0x1234, 2 + static_cast<std::uint64_t>(i));
  write_address(counter, 100);
  counter.out16(0xE22, 0x003A, 101);
  for (std::uint64_t i = 0; i < 100; ++i) {
    counter.out16(0xA20, 0x0080, 1000 + 12 * i);
    counter.out16(0xA22, 0x0000, 1000 + 12 * i + 1);  // another port: no word of the stream
  }
  counter.out16(0xE22, 0x0016, 5000);  // another register
  counter.out16(0xA20, 0x0000, 5001);
  const dosrun::UploadFigures figures = counter.figures();
  EXPECT_EQ(figures.words, 100U);
  EXPECT_EQ(figures.instructions, 12U * 99);
  write_address(counter, 6000);
  EXPECT_EQ(counter.figures().words, 100U);  // a later, shorter stream leaves it
}

TEST(UploadCounter, NoCardNoStream) {
  dosrun::UploadCounter counter(std::nullopt);
  counter.out16(0xE22, 0x003A, 1);
  counter.out16(0xA20, 0x0000, 2);
  EXPECT_EQ(counter.figures().words, 0U);
}

}  // namespace
