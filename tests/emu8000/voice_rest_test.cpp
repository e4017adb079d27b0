// A voice that has faded to silence costs nothing while it stays so, yet its LFOs run on: when
// its channel is written again it sounds exactly as if it had been rendered all along.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "emu8000/emu8000.h"
#include "support/chip_registers.h"

namespace {

constexpr WORD data0 = test::standard620.data0, data1 = test::standard620.data1, data2 = test::standard620.data2,
               data3 = test::standard620.data3;
constexpr DWORD sample = 0x200010;

// The chip on no bus, written straight through its ports.
class Chip : public test::ChipRegisters<test::DeviceTransfers> {
 public:
  Chip() : ChipRegisters({&chip_}, test::standard620), chip_(options()) {
    write(0x3F, data1, 0x0004);  // HWCF3: audio on
    for (WORD ch = 0; ch < 32; ++ch) write(static_cast<WORD>(0xA0 + ch), data1, 0x0080);
    write32(0x00, data1, 0x06000000);  // a 32-word sine cycle, through voice 0's stream
    write32(0x36, data1, sample);
    for (int k = 0; k < 32; ++k)
      write(0x3A, data1, static_cast<WORD>(static_cast<std::int16_t>(std::lround(12000 * std::sin(k * M_PI / 16)))));
    write32(0x00, data1, 0);
  }
  Chip(const Chip&) = delete;
  Chip& operator=(const Chip&) = delete;

  std::vector<std::int16_t> render(std::uint32_t frames) {
    std::vector<std::int16_t> out(2 * frames);
    chip_.render(out.data(), frames);
    return out;
  }

 private:
  static emu::ChipOptions options() {
    emu::ChipOptions o;
    o.dram_words = 0x1000;
    return o;
  }
  emu::Emu8000 chip_;
};

// Voice 5 plays the cycle with LFO 1 running at `rest_rate`, fades out and stays silent for two
// seconds (rendered at one go, or in 100-frame pieces with its LFO rate rewritten between
// them), then comes back with a full tremolo at rate 0x40.
std::vector<std::int16_t> after_rest(BYTE rest_rate, bool pieces, DWORD* address_after = nullptr) {
  Chip chip;
  constexpr WORD ch = 5;
  chip.write(0xA0 + ch, data2, 0x8000);     // LFO1VAL: no delay
  chip.write(0xC0 + ch, data1, 0x8000);     // ENVVAL: no delay; attack rate 0
  chip.write(ch, data3, 0xE000);            // IP
  chip.write(0x20 + ch, data3, 0xFF00);     // IFATN
  chip.write(0x80 + ch, data3, rest_rate);  // TREMFRQ: no depth yet
  chip.write32(0xC0 + ch, data0, 0x80000000 | sample);
  chip.write32(0xE0 + ch, data0, sample + 32);
  chip.write32(ch, data1, sample - 1);
  chip.write(0xA0 + ch, data1, 0xFF7F);  // the engine on, up to full at once
  chip.render(4410);
  chip.write(0xA0 + ch, data1, 0x807F);  // down to silence
  if (pieces) {
    for (int k = 0; k < 882; ++k) {
      chip.render(100);
      chip.write(0x80 + ch, data3, rest_rate);
    }
  } else {
    chip.render(88200);
  }
  if (address_after) *address_after = chip.read32(5, data1) & 0xFFFFFF;  // CCCA's address
  chip.write(0x80 + ch, data3, 0xFF40);
  chip.write(0xA0 + ch, data1, 0xFF7F);
  return chip.render(8820);
}

TEST(VoiceRest, TheLfoMovesOnThroughASilenceAsIfEveryFrameHadBeenRendered) {
  const std::vector<std::int16_t> whole = after_rest(0x40, false);
  EXPECT_EQ(whole, after_rest(0x40, true));
  // The phase the LFO reached is heard: from a phase that stood still it sounds otherwise.
  EXPECT_NE(whole, after_rest(0x00, false));
}

TEST(VoiceRest, ARestingVoicesAddressReadsWhereItHasMovedTo) {
  DWORD whole = 0, pieces = 0;
  after_rest(0x40, false, &whole);
  after_rest(0x40, true, &pieces);
  EXPECT_EQ(whole, pieces);
  // One word a frame through the 32-word loop: 92,610 frames after the start (at sample - 1).
  EXPECT_EQ(whole, sample + (92610 - 1) % 32);
}

}  // namespace
