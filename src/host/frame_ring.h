#pragma once
// The frames rendered and not yet played: one writer (the machine, in the foreground) and one
// reader (the audio device's callback thread), no lock on the frames. The reader only ever
// touches this; after each pop it wakes a writer sleeping in wait_below.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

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
  std::mutex popped_mutex_;
  std::condition_variable popped_;
};

}  // namespace host
