#include "emu8000/sound_memory.h"

namespace emu {

namespace {
// More than the space from 0x200000 to the top cannot be addressed.
constexpr DWORD largest_fit = 0x1000000 - SoundMemory::dram_start;
}  // namespace

SoundMemory::SoundMemory(DWORD fitted_words)
    : fitted_(fitted_words < largest_fit ? fitted_words : largest_fit), words_(fitted_, 0) {}

}  // namespace emu
