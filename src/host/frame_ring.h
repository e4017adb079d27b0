#pragma once
// The frames rendered and not yet played: one writer (the machine, in the foreground) and one
// reader (the audio device's callback thread), no lock at all. The reader only ever touches
// this; after each pop it wakes a writer sleeping in wait_below, on a futex, with one call on
// each side and none when the writer is not asleep.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace host {

class FrameRing {
 public:
  // Holds `capacity` stereo frames (rounded up to a power of two).
  explicit FrameRing(std::uint32_t capacity);

  // Writer: appends what fits; returns the frames taken.
  std::uint32_t push(const std::int16_t* stereo, std::uint32_t frames);
  // Reader: fills `frames` frames, silence where the ring runs dry; returns the real ones.
  std::uint32_t pop(std::int16_t* stereo, std::uint32_t frames);
  // Frames written and not yet read.
  std::uint32_t queued() const;
  // Writer: sleeps until fewer than `frames` are queued, or for `longest` at most.
  void wait_below(std::uint32_t frames, std::chrono::microseconds longest);
  std::uint32_t capacity() const { return mask_ + 1; }

 private:
  std::uint32_t mask_;
  std::unique_ptr<std::int16_t[]> samples_;
  std::atomic<std::uint64_t> written_{0};
  std::atomic<std::uint64_t> read_{0};
  std::atomic<std::uint32_t> pops_{0};  // the futex word: counts the pops
  std::atomic<bool> writer_asleep_{false};
};

}  // namespace host
