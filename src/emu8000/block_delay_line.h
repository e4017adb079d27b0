#pragma once
// Delay lines that move on together a block at a time, each kept as a ring of samples whose
// first block and one samples are repeated after its end: a tap reads the block and one
// samples behind it as one contiguous slice (loops that the compiler vectorises) wherever the
// ring wraps, and nothing ever has to be moved.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace emu {

// The effects work in blocks of this many frames, counted from the start.
constexpr std::uint32_t kEffectBlock = 64;

class BlockDelayLines {
 public:
  // `count` lines reaching up to `keep` frames behind the block's first frame, in blocks of
  // `block` frames. Lines used together get different stagger numbers (0-14): these lines
  // take `stagger` on.
  void allocate(std::size_t count, std::size_t keep, std::size_t block, unsigned stagger);
  // The coming block of a line: its frame j is block(line)[j].
  float* block(std::size_t line) { return ring(line) + position_; }
  // Where the samples from `delay` frames (block to keep) before the coming block's first
  // frame start, in any line: [0, block] of it are contiguous, oldest first.
  std::size_t behind(std::size_t delay) const {
    return position_ >= delay ? position_ - delay : position_ + size_ - delay;
  }
  const float* behind(std::size_t line, std::size_t delay) const { return ring(line) + behind(delay); }
  // The coming block has been written for good in every line: the next one comes.
  void end_block() {
    if (position_ <= block_) repeat();
    position_ += block_;
    if (position_ == size_) position_ = 0;
  }
  void clear();

 private:
  float* ring(std::size_t line) { return rings_ + line * stride_; }
  const float* ring(std::size_t line) const { return rings_ + line * stride_; }
  void repeat();

  std::vector<float> samples_;
  float* rings_ = nullptr;
  std::size_t count_ = 0;
  std::size_t stride_ = 0;  // from one line's ring to the next
  std::size_t size_ = 0;    // of each ring: a whole number of blocks, and of 4 kB
  std::size_t block_ = 0;
  std::size_t keep_ = 0;
  std::size_t position_ = 0;
};

}  // namespace emu
