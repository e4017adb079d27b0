#include "host/real_time_output.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <vector>

namespace {

TEST(SteadyClockOutput, HoldsWhatWasRenderedUntilTheClockPlaysItAndDropsTheOverflow) {
  const auto output = host::steady_clock_output();
  EXPECT_FALSE(output->is_audio_device());
  EXPECT_EQ(output->lead(), 882U);
  EXPECT_EQ(output->queued(), 0U);
  const std::vector<std::int16_t> silence(2 * 20000);
  output->push(silence.data(), 20000);
  EXPECT_LE(output->queued(), 8192U);   // the rest found the queue full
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

// Breaks belong to the program: opening the device leaves SIGINT and SIGTERM as they were.
TEST(AudioDeviceOutput, LeavesTheSignalHandlersAlone) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const auto output = host::open_audio_device();
  unsetenv("SDL_AUDIODRIVER");
  ASSERT_NE(output, nullptr);
  for (int signal : {SIGINT, SIGTERM}) {
    struct sigaction action {};
    sigaction(signal, nullptr, &action);
    EXPECT_EQ(action.sa_handler, SIG_DFL) << signal;
  }
}

}  // namespace
