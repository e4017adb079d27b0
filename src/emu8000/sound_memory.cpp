#include "emu8000/sound_memory.h"

#include <cstdlib>
#include <new>

namespace emu {

namespace {
// More than the space from 0x200000 to the top cannot be addressed.
constexpr DWORD largest_fit = 0x1000000 - SoundMemory::dram_start;
}  // namespace

SoundMemory::SoundMemory(DWORD fitted_words)
    : fitted_(fitted_words < largest_fit ? fitted_words : largest_fit),
      words_(static_cast<std::int16_t*>(std::calloc(fitted_ > 0 ? fitted_ : 1, sizeof(std::int16_t)))) {
  if (!words_) throw std::bad_alloc();  // as new would: whoever builds the machine says so
}

}  // namespace emu
