// The plain kernels and the AVX2 ones render the same chip, bit for bit: a card set up by the
// program's own initialisation, with voices that loop, slew their volume, run through the
// filter, bend with the LFOs and feed chorus and reverb, rendered once with each set.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "emu8000/kernel_set.h"
#include "hardware/card_setup.h"
#include "support/test_board.h"

namespace {

// Every voice's kind of note: pitch, filter cutoff and Q, modulation, and the sends.
struct Note {
  WORD ip;
  BYTE cutoff, q;
  WORD fmmod;  // LFO1 to pitch and filter
  BYTE pan, chorus, reverb;
};

std::vector<std::int16_t> render_with(emu::KernelSet set) {
  const emu::KernelSet before = emu::use_kernels(set);
  emu::ChipOptions options;
  options.dram_words = 0x40000;
  test::Board board(options);
  EXPECT_EQ(awe32Detect(0x620), 0);
  EXPECT_EQ(awe32InitHardware(), 0);
  constexpr DWORD start = 0x200100, length = 6000;
  board.write32(0x00, 0xA20, 0x06000000);  // voice 0 writes the left stream
  board.write32(0x36, 0xA20, start);
  for (DWORD k = 0; k < length + 40; ++k) {
    const double x = k < length ? 9000 * std::sin(k * 0.07) + 4000 * std::sin(k * 0.53) : 0.0;
    board.write(0x3A, 0xA20, static_cast<WORD>(static_cast<std::int16_t>(std::lround(x))));
  }
  board.write32(0x00, 0xA20, 0);
  // Slow and fast pitches (from a fifth of a word to nearly four words a frame), the filter
  // bypassed and resonant.
  const Note notes[] = {{0xB9AA, 0xFF, 0, 0x0000, 0x00, 0x40, 0x20},
                        {0xD000, 0x80, 0x7, 0x2000, 0xFF, 0x00, 0x80},
                        {0xE000, 0xFF, 0, 0x10FF, 0x80, 0x20, 0x00},
                        {0xF800, 0x40, 0xF, 0x0000, 0x30, 0xFF, 0xFF},
                        {0xC400, 0xFF, 0, 0xF040, 0xC0, 0x10, 0x40}};
  std::vector<std::int16_t> heard;
  std::vector<std::int16_t> out(2 * 4410);
  for (int round = 0; round < 4; ++round) {
    for (int v = 0; v < 5; ++v) {
      const Note& n = notes[(v + round) % 5];
      const auto ch = static_cast<WORD>(3 * v + round);
      board.write(static_cast<WORD>(0xA0 + ch), 0xA20, 0x0080);
      board.write(static_cast<WORD>(0xA0 + ch), 0xA22, 0x8000);  // LFO1VAL: no delay
      board.write(ch, 0xE20, n.ip);
      board.write(static_cast<WORD>(0x20 + ch), 0xE20, static_cast<WORD>(n.cutoff << 8 | 0x10));
      board.write(static_cast<WORD>(0x60 + ch), 0xE20, n.fmmod);
      board.write(static_cast<WORD>(0x80 + ch), 0xE20, 0x0040);  // TREMFRQ: LFO1 rate
      board.write32(static_cast<WORD>(0xC0 + ch), 0x620, DWORD{n.pan} << 24 | (start + 999));
      board.write32(static_cast<WORD>(0xE0 + ch), 0x620, DWORD{n.chorus} << 24 | (start + length - 1));
      board.write32(static_cast<WORD>(0x20 + ch), 0x620, DWORD{n.reverb} << 8);
      board.write32(ch, 0xA20, DWORD{n.q} << 28 | (start - 1 + 300 * static_cast<DWORD>(v)));
      board.write(static_cast<WORD>(0xA0 + ch), 0xA20, round % 2 ? 0xFF7F : 0x7F40);
    }
    for (int part = 0; part < 5; ++part) {
      board.chip().render(out.data(), static_cast<std::uint32_t>(out.size() / 2));
      heard.insert(heard.end(), out.begin(), out.end());
    }
    for (int v = 0; v < 5; v += 2)  // some notes released, to fade and rest
      board.write(static_cast<WORD>(0xA0 + 3 * v + round), 0xA20, 0x8040);
  }
  emu::use_kernels(before);
  return heard;
}

TEST(KernelSet, PlainKernelsRenderTheChipExactlyAsTheAvx2Ones) {
  const std::vector<std::int16_t> plain = render_with(emu::KernelSet::plain);
  std::size_t sounding = 0;
  for (const std::int16_t s : plain) sounding += s != 0;
  EXPECT_GT(sounding, plain.size() / 2);
  const emu::KernelSet before = emu::use_kernels(emu::KernelSet::avx2);
  if (!emu::avx2_kernels()) GTEST_SKIP() << "this processor has no AVX2";
  emu::use_kernels(before);
  EXPECT_EQ(render_with(emu::KernelSet::avx2), plain);
}

}  // namespace
