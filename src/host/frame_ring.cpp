#include "host/frame_ring.h"

#include <algorithm>
#include <cstring>

namespace host {
namespace {

std::uint32_t power_of_two_at_least(std::uint32_t n) {
  std::uint32_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

}  // namespace

FrameRing::FrameRing(std::uint32_t capacity)
    : mask_(power_of_two_at_least(std::max<std::uint32_t>(capacity, 2)) - 1),
      samples_(new std::int16_t[2 * (std::size_t{mask_} + 1)]()) {}

std::uint32_t FrameRing::push(const std::int16_t* stereo, std::uint32_t frames) {
  const std::uint64_t w = written_.load(std::memory_order_relaxed);
  const std::uint64_t r = read_.load(std::memory_order_acquire);
  const auto free = static_cast<std::uint32_t>(capacity() - (w - r));
  const std::uint32_t n = std::min(frames, free);
  const auto at = static_cast<std::uint32_t>(w & mask_);
  const std::uint32_t first = std::min(n, capacity() - at);
  std::memcpy(&samples_[2 * std::size_t{at}], stereo, 4 * std::size_t{first});
  std::memcpy(&samples_[0], stereo + 2 * std::size_t{first}, 4 * std::size_t{n - first});
  written_.store(w + n, std::memory_order_release);
  return n;
}

std::uint32_t FrameRing::pop(std::int16_t* stereo, std::uint32_t frames) {
  const std::uint64_t r = read_.load(std::memory_order_relaxed);
  const std::uint64_t w = written_.load(std::memory_order_acquire);
  const std::uint32_t n = std::min(frames, static_cast<std::uint32_t>(w - r));
  const auto at = static_cast<std::uint32_t>(r & mask_);
  const std::uint32_t first = std::min(n, capacity() - at);
  std::memcpy(stereo, &samples_[2 * std::size_t{at}], 4 * std::size_t{first});
  std::memcpy(stereo + 2 * std::size_t{first}, &samples_[0], 4 * std::size_t{n - first});
  std::memset(stereo + 2 * std::size_t{n}, 0, 4 * std::size_t{frames - n});
  read_.store(r + n, std::memory_order_release);
  if (n > 0) {
    // Taking the lock orders the store before a waiter's look at the queue, so no wake is lost.
    { const std::lock_guard<std::mutex> lock(popped_mutex_); }
    popped_.notify_one();
  }
  return n;
}

std::uint32_t FrameRing::queued() const {
  const std::uint64_t r = read_.load(std::memory_order_acquire);
  const std::uint64_t w = written_.load(std::memory_order_acquire);
  return static_cast<std::uint32_t>(w - r);
}

void FrameRing::wait_below(std::uint32_t frames, std::chrono::microseconds longest) {
  std::unique_lock<std::mutex> lock(popped_mutex_);
  popped_.wait_for(lock, longest, [&] { return queued() < frames; });
}

}  // namespace host
