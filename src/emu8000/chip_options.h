#pragma once
// How the emulated EMU8000 is fitted: where its ports lie and how much sound memory it has.
#include <cstdint>

#include "platform/types.h"

namespace emu {

struct ChipOptions {
  WORD base = 0x620;                    // the card's EMU8000 base address (BLASTER's E field)
  bool compact_layout = false;          // ports at {W+4, W+8, W+0xC}: a test setting only
  std::uint32_t dram_words = 0xE00000;  // sound memory in 16-bit words (28672 kB)
};

}  // namespace emu
