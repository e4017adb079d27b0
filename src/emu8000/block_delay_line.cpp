#include "emu8000/block_delay_line.h"

#include <algorithm>

namespace emu {

void BlockDelayLine::allocate(std::size_t keep, std::size_t block) {
  keep_ = keep;
  // Plenty of room between two moves keeps the moving cheap; only the newest `keep` samples
  // are ever in use, so the room costs no cache.
  samples_.assign(keep + std::max<std::size_t>(8 * keep, 512 * block), 0.0f);
  position_ = keep_;
}

float* BlockDelayLine::begin_block(std::size_t frames) {
  if (position_ + frames > samples_.size()) {
    std::copy(samples_.begin() + static_cast<std::ptrdiff_t>(position_ - keep_),
              samples_.begin() + static_cast<std::ptrdiff_t>(position_), samples_.begin());
    position_ = keep_;
  }
  return samples_.data() + position_;
}

void BlockDelayLine::clear() {
  std::fill(samples_.begin(), samples_.end(), 0.0f);
  position_ = keep_;
}

}  // namespace emu
