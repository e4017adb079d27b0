#include "emu8000/block_delay_line.h"

#include <algorithm>

namespace emu {

namespace {
constexpr std::size_t kPage = 4096 / sizeof(float);
constexpr std::size_t kStaggerStep = 68;
}  // namespace

void BlockDelayLines::allocate(std::size_t count, std::size_t keep, std::size_t block, unsigned stagger) {
  count_ = count;
  keep_ = keep;
  block_ = block;
  // A whole number of pages (and so of blocks): the lines, moving on together, keep their
  // distances from a page boundary.
  size_ = (keep + block + kPage - 1) / kPage * kPage;
  // Lines whose write positions lie the same distance from a 4 kB boundary would make the
  // processor wait on false store-to-load dependencies: each line's ring starts its own step
  // further from a page boundary than the last (the room after each ring's repeat is never
  // touched).
  stride_ = size_ + (block + 1 + kPage - 1) / kPage * kPage + kStaggerStep;
  const std::size_t apart = (stagger % 15) * kStaggerStep;
  samples_.assign(kPage - 1 + apart + count * stride_, 0.0f);
  const auto address = reinterpret_cast<std::uintptr_t>(samples_.data());
  const std::size_t to_page = (kPage - address / sizeof(float) % kPage) % kPage;
  rings_ = samples_.data() + to_page + apart;
  position_ = 0;
}

void BlockDelayLines::repeat() {
  const std::size_t n = std::min(block_, block_ + 1 - position_);
  for (std::size_t line = 0; line < count_; ++line) {
    float* const at = ring(line) + position_;
    std::copy_n(at, n, at + size_);
  }
}

// Every block is written before it is read: once the rings start again from their beginning,
// what is read before they come round is only their ends (and the repeats after them).
void BlockDelayLines::clear() {
  for (std::size_t line = 0; line < count_; ++line)
    std::fill(ring(line) + (size_ - keep_), ring(line) + size_ + block_ + 1, 0.0f);
  position_ = 0;
}

}  // namespace emu
