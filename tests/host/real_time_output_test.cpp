#include "host/real_time_output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

TEST(SteadyClockOutput, HoldsWhatWasRenderedUntilTheClockPlaysItAndDropsTheOverflow) {
  const auto output = host::steady_clock_output();
  EXPECT_FALSE(output->is_audio_device());
  EXPECT_EQ(output->lead(), 882U);
  EXPECT_EQ(output->queued(), 0U);
  const std::vector<std::int16_t> silence(2 * 20000);
  output->push(silence.data(), 20000);
  EXPECT_LE(output->queued(), 8192U);  // the rest found the queue full
}

// Waiting for the queue to drain sleeps until the clock has played it all.
TEST(SteadyClockOutput, AWaitBelowOneEndsWithTheQueuePlayed) {
  const auto output = host::steady_clock_output();
  const std::vector<std::int16_t> silence(2 * 441);
  output->push(silence.data(), 441);
  output->wait_below(1, std::chrono::hours(1));
  EXPECT_EQ(output->queued(), 0U);
}

// What the clock plays while nothing waits is owed, up to one buffer: the frames pushed next
// count as played at once; beyond a buffer the time is lost.
TEST(SteadyClockOutput, AFoundDryQueueTakesUpToOneBufferAsPlayedAtOnce) {
  const auto output = host::steady_clock_output();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));  // more than two buffers
  const std::vector<std::int16_t> silence(2 * 882);
  output->push(silence.data(), 882);
  EXPECT_EQ(output->queued(), 0U);
  output->push(silence.data(), 882);
  EXPECT_GT(output->queued(), 0U);  // the rest of the 60 ms was lost
}

TEST(AudioDeviceOutput, TheDummyDriverOpensWithABufferOfAbout10Ms) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const auto output = host::open_audio_device();
  unsetenv("SDL_AUDIODRIVER");
  ASSERT_NE(output, nullptr);
  EXPECT_TRUE(output->is_audio_device());
  EXPECT_GE(output->lead(), 256U);
  EXPECT_LE(output->lead(), 1024U);
  const std::vector<std::int16_t> silence(2 * 100);
  output->push(silence.data(), 100);
  EXPECT_LE(output->queued(), 100U);
}

// Breaks belong to the program: opening the device leaves SIGINT and SIGTERM as they were,
// whether they were at their defaults (where a library would put its own handlers) or ignored
// (as under nohup). What the test program was started with is put back after.
TEST(AudioDeviceOutput, LeavesTheSignalHandlersAlone) {
  const int signals[] = {SIGINT, SIGTERM};
  struct sigaction inherited[2]{};
  for (int i = 0; i < 2; ++i) sigaction(signals[i], nullptr, &inherited[i]);
  for (auto disposition : {SIG_DFL, SIG_IGN}) {
    struct sigaction found {};
    found.sa_handler = disposition;
    for (int signal : signals) sigaction(signal, &found, nullptr);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const auto output = host::open_audio_device();
    unsetenv("SDL_AUDIODRIVER");
    EXPECT_NE(output, nullptr);
    for (int signal : signals) {
      struct sigaction now {};
      sigaction(signal, nullptr, &now);
      EXPECT_EQ(now.sa_handler, disposition)
          << "signal " << signal << ", found " << (disposition == SIG_IGN ? "ignored" : "default");
    }
  }
  for (int i = 0; i < 2; ++i) sigaction(signals[i], &inherited[i], nullptr);
}

}  // namespace
