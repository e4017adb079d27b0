// A voice that goes round a short loop of zero words (as a one-shot sample's voice does in the
// silence after it) is heard as silence, and it moves on through the loop as it would if each
// frame were played: words written into the loop later are heard at once, in their place.
#include <gtest/gtest.h>

#include <vector>

#include "emu8000/emu8000.h"
#include "support/chip_registers.h"

namespace {

constexpr WORD data0 = test::standard620.data0, data1 = test::standard620.data1;
constexpr DWORD loop = 0x200100;  // words loop + 1 .. loop + 6 are played

// The chip on no bus, written straight through its ports.
class Chip : public test::ChipRegisters<test::DeviceTransfers> {
 public:
  Chip() : ChipRegisters({&chip_}, test::standard620), chip_(emu::ChipOptions{0x620, false, 0x1000}) {
    write(0x3F, data1, 0x0004);  // HWCF3: audio on
    for (WORD ch = 0; ch < 32; ++ch) write(static_cast<WORD>(0xA0 + ch), data1, 0x0080);
  }
  Chip(const Chip&) = delete;
  Chip& operator=(const Chip&) = delete;
  // Words through voice 0's write stream.
  void load(DWORD address, const std::vector<WORD>& words) {
    write32(0x00, data1, 0x06000000);
    write32(0x36, data1, address);
    for (const WORD w : words) write(0x3A, data1, w);
    write32(0x00, data1, 0);
  }
  // The left channel: one word a frame, heard as a quarter of the word.
  std::vector<int> left(std::uint32_t frames) {
    std::vector<std::int16_t> out(2 * frames);
    chip_.render(out.data(), frames);
    std::vector<int> l;
    for (std::uint32_t i = 0; i < frames; ++i) l.push_back(out[2 * i]);
    return l;
  }

 private:
  emu::Emu8000 chip_;
};

TEST(ZeroLoop, IsSilentAndMovesOnAsIfPlayed) {
  Chip chip;
  constexpr WORD ch = 3;
  chip.write32(0xC0 + ch, data0, 0xFF000000 | loop);  // PSST: pan left
  chip.write32(0xE0 + ch, data0, loop + 6);           // CSL
  chip.write32(0x20 + ch, data0, 0x40000000);         // PTRX: one word a frame
  chip.write32(0x00 + ch, data0, 0x40000000);         // CPF
  chip.write32(0x60 + ch, data0, 0xFFFFFFFF);         // VTFT: full volume
  chip.write32(0x40 + ch, data0, 0xFFFFFFFF);         // CVCF
  chip.write32(ch, data1, loop);                      // CCCA: frame 0 plays loop + 1
  for (const int heard : chip.left(10000)) ASSERT_EQ(heard, 0);
  chip.load(loop + 1, {400, 800, 1200, 1600, 2000, 2400});
  // Frame 10000 plays word loop + 1 + 10000 mod 6, loop + 5. A frame heard at word a is
  // (w[a - 1] + 4 w[a] + w[a + 1]) / 6 / 4: the words before and after the loop are silent, so
  // that of loop + 6 is (2000 + 4 * 2400 + 0) / 24 = 483.3 and that of loop + 1
  // (0 + 4 * 400 + 800) / 24 = 100.
  EXPECT_EQ(chip.left(8), (std::vector<int>{500, 483, 100, 200, 300, 400, 500, 483}));
}

}  // namespace
