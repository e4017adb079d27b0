// A failed allocation ends the program as its own line says, with its status, after the
// terminal's restore and the cleanup a fatal signal runs: no unfinished file is left.
#include "host/fatal_ending.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <new>
#include <string>

#include "host/pending_file.h"
#include "pc/break_signal.h"
#include "support/module_builder.h"

namespace {

int entries(const std::string& path) {
  int count = 0;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return -1;
  while (const dirent* entry = readdir(dir))
    if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") ++count;
  closedir(dir);
  return count;
}

void restore() { static_cast<void>(::write(STDERR_FILENO, "restored\n", 9)); }

TEST(FatalEnding, AFailedAllocationRestoresCleansUpSaysItsLineAndEndsWithItsStatus) {
  test::TemporaryDirectory directory;
  EXPECT_EXIT(
      {
        host::set_fatal_endings("test: out of memory", 7);
        pc::set_fatal_restore(restore);
        host::PendingFile file;
        std::string error;
        if (!file.open(directory.path() + "/take.wav", error) || entries(directory.path()) != 1) ::_exit(2);
        std::get_new_handler()();
      },
      testing::ExitedWithCode(7), "^restored\ntest: out of memory\n$");
  EXPECT_EQ(entries(directory.path()), 0);
}

}  // namespace
