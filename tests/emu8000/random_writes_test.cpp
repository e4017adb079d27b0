// Whatever the CPU writes, in whatever order, the chip renders without fault, and the same
// writes at the same frames render the same samples, whether each stretch of frames is
// rendered at once, in two calls, or only passed and rendered later in blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "emu8000/emu8000.h"
#include "support/chip_registers.h"

namespace {

enum class Frames { rendered, halved, passed };

std::vector<std::int16_t> run(std::uint32_t seed, std::uint32_t dram_words, Frames frames_are = Frames::rendered) {
  emu::ChipOptions options;
  options.dram_words = dram_words;
  emu::Emu8000 chip(options);
  std::vector<std::int16_t> heard;
  chip.set_output(
      [&](const std::int16_t* stereo, std::uint32_t n) { heard.insert(heard.end(), stereo, stereo + 2 * n); });
  std::uint32_t x = seed;
  auto next = [&] {
    x = x * 1664525U + 1013904223U;
    return x >> 8;
  };
  const WORD ports[] = {0x620, 0x622, 0xA20, 0xA22, 0xE20, 0xE22};
  test::ChipRegisters<test::DeviceTransfers> registers({&chip}, test::standard620);
  registers.write(0x3F, 0xA20, 0x0004);  // HWCF3: audio on
  // Noise in the first 32768 words of sound memory.
  registers.write(0x00, 0xA22, 0x0600);        // voice 0 writes the left stream
  registers.write32(0x36, 0xA20, 0x00200000);  // SMALW
  for (int k = 0; k < 0x8000; ++k) registers.write(0x3A, 0xA20, static_cast<WORD>(next()));
  std::vector<std::int16_t> out(2 * 700);
  for (int round = 0; round < 300; ++round) {
    for (int w = 0; w < 40; ++w) {
      chip.out16(0xE22, static_cast<WORD>(next()));
      const WORD port = ports[next() % 6];
      if (next() % 4 == 0)
        (void)chip.in16(port);
      else
        chip.out16(port, static_cast<WORD>(next()));
    }
    const std::uint32_t frames = next() % 700;
    if (frames_are == Frames::passed) {
      chip.pass(frames);
      continue;
    }
    const std::uint32_t first = frames_are == Frames::halved ? frames / 2 : frames;
    chip.render(out.data(), first);
    chip.render(out.data() + 2 * first, frames - first);
    heard.insert(heard.end(), out.begin(), out.begin() + 2 * frames);
  }
  chip.flush();
  return heard;
}

TEST(RandomWrites, RenderWithoutFaultAndAlike) {
  for (const std::uint32_t dram : {0U, 0x8000U, 0x40000U}) {
    for (const std::uint32_t seed : {1U, 77U, 4242U}) {
      const std::vector<std::int16_t> rendered = run(seed, dram);
      if (dram != 0) {
        EXPECT_NE(std::count(rendered.begin(), rendered.end(), 0), std::ssize(rendered)) << "heard";
      }
      EXPECT_EQ(rendered, run(seed, dram)) << seed;
      EXPECT_EQ(rendered, run(seed, dram, Frames::halved)) << seed;
      EXPECT_EQ(rendered, run(seed, dram, Frames::passed)) << seed;
    }
  }
}

}  // namespace
