// The voices' sends into the chorus and reverb processors, on a card set up by the program's own
// initialisation: a send of 0 adds nothing whatever the presets, and with a send every preset
// sounds different from no effect and from every other preset.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "hardware/card_setup.h"
#include "hardware/effect_presets.h"
#include "support/test_board.h"

namespace {

struct Setting {
  int chorus_type = -1, reverb_type = -1;  // -1: as the initialisation leaves it
  BYTE chorus_send = 0, reverb_send = 0;
};

// A decaying tone burst on voice 2 (0.2 s), then the effects' tails: one second.
std::vector<std::int16_t> render(const Setting& s) {
  emu::ChipOptions options;
  options.dram_words = 0x40000;
  test::Board board(options);
  EXPECT_EQ(awe32Detect(0x620), 0);
  EXPECT_EQ(awe32InitHardware(), 0);
  if (s.chorus_type >= 0) awe32SetChorusType(static_cast<BYTE>(s.chorus_type));
  if (s.reverb_type >= 0) awe32SetReverbType(static_cast<BYTE>(s.reverb_type));
  emu::Emu8000& chip = board.chip();
  // The note's writes go to the chip directly, so that no frame passes while they are made.
  test::ChipRegisters<test::DeviceTransfers> registers({&chip}, test::standard620);
  // The note starts at the same frame whatever the set-up took, so that the engine's visits
  // fall alike.
  constexpr std::uint64_t note_frame = 2 * 44100;
  EXPECT_LT(chip.frames_rendered(), note_frame);
  chip.render(nullptr, static_cast<std::uint32_t>(note_frame - chip.frames_rendered()));
  constexpr DWORD start = 0x200100;
  registers.write32(0x00, 0xA20, 0x06000000);
  registers.write32(0x36, 0xA20, start);
  for (int k = 0; k < 8000; ++k) {
    const double x = 12000 * std::exp(-k / 2000.0) * std::sin(k * 0.09);
    registers.write(0x3A, 0xA20, static_cast<WORD>(static_cast<std::int16_t>(std::lround(x))));
  }
  for (int k = 0; k < 40; ++k) registers.write(0x3A, 0xA20, 0);
  registers.write32(0x00, 0xA20, 0);
  registers.write(0xA2, 0xA20, 0x807F);
  registers.write(0x02, 0xE20, 0xE000);
  registers.write(0x22, 0xE20, 0xFF00);
  registers.write32(0xC2, 0x620, 0x80000000 | (start + 8010));
  registers.write32(0xE2, 0x620, static_cast<DWORD>(s.chorus_send) << 24 | (start + 8020));
  registers.write32(0x22, 0x620, static_cast<DWORD>(s.reverb_send) << 8);
  registers.write32(0x02, 0xA20, start - 1);
  registers.write(0xA2, 0xA20, 0xFF7F);
  std::vector<std::int16_t> out(2 * 44100);
  chip.render(out.data(), 44100);
  return out;
}

TEST(EffectSends, ASendOf0AddsNothingWhateverThePresets) {
  const auto plain = render({});
  EXPECT_EQ(render({3, -1, 0, 0}), plain);
  EXPECT_EQ(render({-1, 6, 0, 0}), plain);
  EXPECT_EQ(render({12, 12, 0, 0}), plain);
}

TEST(EffectSends, WithASendEveryPresetSoundsDifferent) {
  const auto plain = render({});
  for (const bool chorus : {true, false}) {
    std::vector<std::vector<std::int16_t>> heard;
    for (int type = 0; type < 13; ++type) {
      heard.push_back(chorus ? render({type, -1, 0x40, 0}) : render({-1, type, 0, 0x40}));
      EXPECT_NE(heard.back(), plain) << (chorus ? "chorus " : "reverb ") << type;
      for (int other = 0; other < type; ++other)
        EXPECT_NE(heard.back(), heard[static_cast<std::size_t>(other)])
            << (chorus ? "chorus " : "reverb ") << type << " and " << other;
    }
  }
}

}  // namespace
