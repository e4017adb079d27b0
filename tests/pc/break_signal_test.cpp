// A fatal signal runs the restore (the terminal), then the cleanup (the process's files), then
// ends the process by that signal; the kernel's SIGXFSZ for a write past the file-size limit
// is let go, so the write fails with EFBIG instead. Each case runs in a child process.
#include "pc/break_signal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

namespace {

int marks = -1;  // the pipe the child's restore and cleanup write their marks to
void mark_restore() { static_cast<void>(::write(marks, "R", 1)); }
void mark_cleanup() { static_cast<void>(::write(marks, "C", 1)); }

struct Ending {
  int status;         // the child's wait status
  std::string marks;  // what its restore and cleanup wrote, in order
};

// Forks a child that installs the guard with both hooks and runs `body`; the parent sends
// `signal` once the child is ready (0: none) and collects how the child ended.
template <class Body>
Ending run_child(int signal, Body body) {
  int out[2];
  int ready[2];
  EXPECT_EQ(::pipe(out), 0);
  EXPECT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    ::close(ready[0]);
    marks = out[1];
    pc::install_break_guard();
    pc::set_fatal_restore(mark_restore);
    pc::set_fatal_cleanup(mark_cleanup);
    body();
    static_cast<void>(::write(ready[1], "!", 1));
    if (signal != 0) ::pause();
    ::_exit(0);
  }
  ::close(out[1]);
  ::close(ready[1]);
  char byte = 0;
  EXPECT_EQ(::read(ready[0], &byte, 1), 1);
  if (signal != 0) ::kill(child, signal);
  Ending ending{0, {}};
  ::waitpid(child, &ending.status, 0);
  for (ssize_t got = 0; (got = ::read(out[0], &byte, 1)) == 1;) ending.marks += byte;
  ::close(out[0]);
  ::close(ready[0]);
  return ending;
}

TEST(BreakGuard, AFatalSignalRestoresCleansUpAndEndsByItself) {
  for (int signal : {SIGUSR1, SIGQUIT, SIGABRT, SIGXFSZ}) {
    const Ending ending = run_child(signal, [] {});
    EXPECT_TRUE(WIFSIGNALED(ending.status) && WTERMSIG(ending.status) == signal) << "signal " << signal;
    EXPECT_EQ(ending.marks, "RC") << "signal " << signal;
  }
}

TEST(BreakGuard, TheFileSizeLimitIsAWriteError) {
  const Ending ending = run_child(0, [] {
    char name[] = "/tmp/quenda-fsize-XXXXXX";
    const int fd = ::mkstemp(name);
    ::unlink(name);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const char block[4096] = {};
    const bool first = ::write(fd, block, sizeof block) == static_cast<ssize_t>(sizeof block);
    const bool refused = ::write(fd, block, sizeof block) < 0 && errno == EFBIG;
    if (!first || !refused) ::_exit(3);
  });
  EXPECT_TRUE(WIFEXITED(ending.status) && WEXITSTATUS(ending.status) == 0) << ending.status;
  EXPECT_EQ(ending.marks, "");
}

TEST(BreakGuard, RunningTheRestoreByHandDoesBothOnce) {
  const Ending ending = run_child(0, [] {
    pc::run_fatal_restore();
    pc::run_fatal_restore();
  });
  EXPECT_TRUE(WIFEXITED(ending.status) && WEXITSTATUS(ending.status) == 0);
  EXPECT_EQ(ending.marks, "RC");
}

}  // namespace
