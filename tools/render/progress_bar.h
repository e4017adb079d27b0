#pragma once
// The render's progress on a terminal: one line on stderr, redrawn in place.
#include <chrono>
#include <cstdint>
#include <optional>

namespace render {

class ProgressBar {
 public:
  // `total_frames`: the length when it is known beforehand (--seconds).
  ProgressBar(bool shown, std::optional<std::uint64_t> total_frames, std::uint32_t loops);
  // Redraws at most a few times a second.
  // `pos`, `positions`: the song position now and the song length.
  void update(std::uint64_t frames, int pass, int pos, int positions);
  // Clears the line.
  void finish();

 private:
  bool shown_;
  bool drawn_ = false;
  std::optional<std::uint64_t> total_;
  std::uint32_t loops_;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace render
