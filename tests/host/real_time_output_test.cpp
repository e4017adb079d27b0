#include "host/real_time_output.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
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

// The signal mask of thread `tid` of this process, as the kernel shows it.
unsigned long long blocked_signals(const std::string& tid) {
  std::ifstream status("/proc/self/task/" + tid + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigBlk:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  return 0;
}

// The device's threads take none of the signals the program handles, so that their handlers
// run on the program's own thread; that thread's mask is as it was.
TEST(AudioDeviceOutput, ItsThreadsTakeNoSignalOfTheProgramsAndItsOwnMaskStays) {
  sigset_t before;
  pthread_sigmask(SIG_SETMASK, nullptr, &before);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const auto output = host::open_audio_device();
  unsetenv("SDL_AUDIODRIVER");
  ASSERT_NE(output, nullptr);
  sigset_t after;
  pthread_sigmask(SIG_SETMASK, nullptr, &after);
  for (int signal = 1; signal < 32; ++signal) EXPECT_EQ(sigismember(&after, signal), sigismember(&before, signal));
  // The threads have set up their masks once they play.
  const std::vector<std::int16_t> silence(2 * 2048);
  output->push(silence.data(), 2048);
  output->wait_below(1, std::chrono::seconds(5));
  const std::string own = std::to_string(gettid());
  int others = 0;
  DIR* tasks = opendir("/proc/self/task");
  ASSERT_NE(tasks, nullptr);
  while (const dirent* task = readdir(tasks)) {
    const std::string tid = task->d_name;
    if (tid == "." || tid == ".." || tid == own) continue;
    ++others;
    const unsigned long long blocked = blocked_signals(tid);
    for (int signal :
         {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGWINCH, SIGQUIT, SIGUSR1, SIGXFSZ})
      EXPECT_NE(blocked & (1ULL << (signal - 1)), 0U) << "thread " << tid << ", signal " << signal;
  }
  closedir(tasks);
  EXPECT_GT(others, 0) << "the device started no thread";
}

}  // namespace
