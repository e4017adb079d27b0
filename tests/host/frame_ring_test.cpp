/*
 * Checks a ring of stereo frames on one thread for order, overflow and padding, then with a second
 * thread for the release of a waiting writer.
 */
#include "host/frame_ring.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

std::vector<std::int16_t> frames(std::int16_t first, std::uint32_t count) {
  std::vector<std::int16_t> stereo;
  for (std::uint32_t i = 0; i < count; ++i) {
    stereo.push_back(static_cast<std::int16_t>(first + i));
    // The right sample is the negated left one, so swapped or shifted channels show up.
    stereo.push_back(static_cast<std::int16_t>(-(first + i)));
  }
  return stereo;
}

TEST(FrameRing, KeepsOrderAcrossTheWrapDropsWhatDoesNotFitAndPadsWithSilence) {
  host::FrameRing ring(5);  // rounded up to 8
  EXPECT_EQ(ring.capacity(), 8U);
  EXPECT_EQ(ring.push(frames(1, 6).data(), 6), 6U);
  std::vector<std::int16_t> out(2 * 4);
  EXPECT_EQ(ring.pop(out.data(), 4), 4U);
  EXPECT_EQ(out, frames(1, 4));
  EXPECT_EQ(ring.push(frames(7, 10).data(), 10), 6U);  // 2 waiting, room for 6
  EXPECT_EQ(ring.queued(), 8U);
  out.assign(2 * 10, 99);
  EXPECT_EQ(ring.pop(out.data(), 10), 8U);
  // Frames 5 and 6 were left from the first push, and 7 to 12 fitted from the second; the last two
  // frames must overwrite the 99s with zeros.
  std::vector<std::int16_t> expected = frames(5, 8);
  expected.resize(2 * 10, 0);
  EXPECT_EQ(out, expected);
  EXPECT_EQ(ring.queued(), 0U);
}

// The writer sleeps until the reader has taken enough; a queue already low lets it go at once.
TEST(FrameRing, AWaitBelowEndsWhenTheReaderHasTakenEnough) {
  host::FrameRing ring(16);
  ring.wait_below(1, std::chrono::hours(1));  // empty already
  ring.push(frames(1, 10).data(), 10);
  ring.wait_below(11, std::chrono::hours(1));  // 10 < 11
  std::thread reader([&] {
    std::vector<std::int16_t> out(2 * 4);
    // The pops take 4, 4 and 2 frames, the last one padded.
    for (int i = 0; i < 3; ++i) ring.pop(out.data(), 4);
  });
  ring.wait_below(1, std::chrono::hours(1));
  EXPECT_EQ(ring.queued(), 0U);
  reader.join();
}

}  // namespace
