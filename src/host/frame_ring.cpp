/*
 * Passes stereo frames between two threads through two 64-bit counts that only grow: their
 * difference is the fill, and their low bits, under the mask, give the place in the buffer. Each
 * side copies samples first and then publishes its own count with release, which the other side
 * loads with acquire. A pop that took frames also raises a separate count, on which wait_below
 * sleeps.
 */
#include "host/frame_ring.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace host {
namespace {

std::uint32_t power_of_two_at_least(std::uint32_t n) {
  std::uint32_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

}  // namespace

// The mask must be set before the samples, whose size comes from it: a capacity of 8192 gives mask
// 8191 and 16384 zeroed samples.
FrameRing::FrameRing(std::uint32_t capacity)
    : mask_(power_of_two_at_least(std::max<std::uint32_t>(capacity, 2)) - 1),
      samples_(new std::int16_t[2 * (std::size_t{mask_} + 1)]()) {}

std::uint32_t FrameRing::push(const std::int16_t* stereo, std::uint32_t frames) {
  const std::uint64_t w = written_.load(std::memory_order_relaxed);
  const std::uint64_t r = read_.load(std::memory_order_acquire);
  // The reader can only make more room after this load, so the result may be too small but never
  // too large.
  const auto free = static_cast<std::uint32_t>(capacity() - (w - r));
  const std::uint32_t n = std::min(frames, free);
  const auto at = static_cast<std::uint32_t>(w & mask_);
  // The copy splits at the buffer's end: with capacity 8192, at = 8190 and n = 5, two frames go
  // there and three to the start.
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
  // An empty pop makes no room, so it wakes nobody.
  if (n > 0) {
    // The count goes up before the look at the writer, and the writer says it sleeps before
    // it looks at the count: either it sees the new count or this sees it asleep.
    pops_.fetch_add(1, std::memory_order_seq_cst);
    if (writer_asleep_.load(std::memory_order_seq_cst))
      ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&pops_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
  }
  return n;
}

std::uint32_t FrameRing::queued() const {
  // Loading the read count first keeps the difference from going negative, as the written count
  // never falls behind it.
  const std::uint64_t r = read_.load(std::memory_order_acquire);
  const std::uint64_t w = written_.load(std::memory_order_acquire);
  return static_cast<std::uint32_t>(w - r);
}

void FrameRing::wait_below(std::uint32_t frames, std::chrono::microseconds longest) {
  static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
  const auto give_up = std::chrono::steady_clock::now() + longest;
  for (;;) {
    // Taken before the fill is checked, so a pop after that check changes the count and the futex
    // call does not sleep.
    const std::uint32_t seen = pops_.load(std::memory_order_acquire);
    if (queued() < frames) return;
    const auto left = give_up - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec wait{static_cast<std::time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    writer_asleep_.store(true, std::memory_order_seq_cst);
    if (pops_.load(std::memory_order_seq_cst) == seen)
      ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&pops_), FUTEX_WAIT_PRIVATE, seen, &wait, nullptr, 0);
    writer_asleep_.store(false, std::memory_order_relaxed);
  }
}

}  // namespace host
