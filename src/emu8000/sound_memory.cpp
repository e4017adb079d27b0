#include "emu8000/sound_memory.h"

#include <cstdlib>
#include <new>

namespace emu {

namespace {
// More than the space from 0x200000 to the top cannot be addressed.
constexpr DWORD largest_fit = 0x1000000 - SoundMemory::dram_start;

// Zeroed words that the system maps only when touched; out of memory, the process's new
// handler is asked as operator new asks it (it may end the run with a message).
std::int16_t* zeroed_words(DWORD count) {
  for (;;) {
    if (void* words = std::calloc(count > 0 ? count : 1, sizeof(std::int16_t)))
      return static_cast<std::int16_t*>(words);
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}
}  // namespace

SoundMemory::SoundMemory(DWORD fitted_words)
    : fitted_(fitted_words < largest_fit ? fitted_words : largest_fit), words_(zeroed_words(fitted_)) {}

}  // namespace emu
