#pragma once
// A delay line kept as one straight run of samples, so that a block of frames reads every tap
// as a contiguous slice (loops that the compiler vectorises). The write position moves forward
// through the buffer; when a block would run past its end, the newest `keep` samples move back
// to the front. Taps may reach up to `keep` samples behind the first frame of the block.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace emu {

// The effects work in blocks of this many frames, counted from the start.
constexpr std::uint32_t kEffectBlock = 64;

class BlockDelayLine {
 public:
  // `keep`: the longest reach behind the write position; `block`: the largest block; lines
  // used together get different `stagger` numbers (0-14).
  void allocate(std::size_t keep, std::size_t block, unsigned stagger);
  // The write position of a block of `frames` (at most the `block` given to allocate);
  // sample j of the block goes to w[j], and the sample written d frames earlier is w[j - d].
  float* begin_block(std::size_t frames);
  void end_block(std::size_t frames) { position_ += frames; }
  void clear();

 private:
  std::vector<float> samples_;
  std::size_t keep_ = 0;
  std::size_t start_ = 0;  // where the write position begins, and returns to after a move
  std::size_t position_ = 0;
};

}  // namespace emu
