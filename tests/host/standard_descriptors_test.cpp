// A process started with standard input, output or error closed gets /dev/null on them before
// it opens anything, so no file it opens becomes one of them; those that are open stay as
// they are.
#include "host/standard_descriptors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool on_null(int fd, int access) {
  struct stat info {};
  struct stat null {};
  return fstat(fd, &info) == 0 && stat("/dev/null", &null) == 0 && S_ISCHR(info.st_mode) &&
         info.st_rdev == null.st_rdev && (fcntl(fd, F_GETFL) & O_ACCMODE) == access;
}

// 0 when the closed descriptors are taken and the open one is left, else the check that failed.
int after_holding(bool output_open) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return 10;
  if (output_open && dup2(pipe_ends[1], 1) != 1) return 11;
  close(0);
  if (!output_open) close(1);
  close(2);
  host::hold_standard_descriptors();
  if (!on_null(0, O_RDONLY)) return 1;
  if (output_open) {
    struct stat info {};
    if (fstat(1, &info) != 0 || !S_ISFIFO(info.st_mode)) return 2;
  } else if (!on_null(1, O_WRONLY)) {
    return 3;
  }
  if (!on_null(2, O_WRONLY)) return 4;
  const int next = open("/dev/null", O_RDONLY);
  return next > 2 ? 0 : 5;
}

TEST(StandardDescriptors, ClosedOnesAreTakenBeforeAnyFileIsOpened) {
  EXPECT_EXIT(_exit(after_holding(false)), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(_exit(after_holding(true)), testing::ExitedWithCode(0), "");
}

}  // namespace
