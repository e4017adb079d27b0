#include "emu8000/block_delay_line.h"

#include <algorithm>

namespace emu {

void BlockDelayLine::allocate(std::size_t keep, std::size_t block, unsigned stagger) {
  keep_ = keep;
  // Lines whose write positions lie the same distance from a 4 kB boundary would make the
  // processor wait on false store-to-load dependencies; each line's own start is set apart.
  start_ = (stagger % 15) * 68 + keep;
  // Plenty of room between two moves keeps the moving cheap; only the newest `keep` samples
  // are ever in use, so the room costs no cache. (Much more room puts every line on its own
  // pages, all at the same distance from a page boundary, which costs more than the moves.)
  samples_.assign(start_ + std::max<std::size_t>(2 * keep, 256 * block), 0.0f);
  position_ = start_;
}

float* BlockDelayLine::begin_block(std::size_t frames) {
  if (position_ + frames > samples_.size()) {
    std::copy(samples_.begin() + static_cast<std::ptrdiff_t>(position_ - keep_),
              samples_.begin() + static_cast<std::ptrdiff_t>(position_),
              samples_.begin() + static_cast<std::ptrdiff_t>(start_ - keep_));
    position_ = start_;
  }
  return samples_.data() + position_;
}

// Every block is written before it is read, so only what the taps reach behind the start
// needs clearing.
void BlockDelayLine::clear() {
  std::fill(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(start_), 0.0f);
  position_ = start_;
}

}  // namespace emu
