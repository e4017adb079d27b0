// A pending file replaces only what it is asked to, only when committed: an existing file
// survives a discard byte for byte and by inode, a link leads to its target, a replaced file
// keeps its mode, a device is written in place, a pipe is refused without waiting.
#include "host/pending_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/module_builder.h"

namespace {

std::vector<std::string> entries(const std::string& directory) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(directory.c_str())) {
    while (const dirent* entry = readdir(dir))
      if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

ino_t inode(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

class PendingFileTest : public testing::Test {
 protected:
  // Writes the text through a pending file of this name and commits it.
  bool write_through(const std::string& path, const std::string& text, std::string& error) {
    host::PendingFile file;
    if (!file.open(path, error)) return false;
    const bool written = ::write(file.descriptor(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(file.descriptor());
    return written && file.commit(error);
  }
  test::TemporaryDirectory temporary;
  const std::string dir = temporary.path();
};

TEST_F(PendingFileTest, AnExistingFileSurvivesADiscardByteForByte) {
  const std::string path = dir + "/ticks.csv";
  put(path, "frame,pos\n0,0\n");
  const ino_t before = inode(path);
  {
    host::PendingFile file;
    std::string error;
    ASSERT_TRUE(file.open(path, error)) << error;
    ASSERT_EQ(::write(file.descriptor(), "new", 3), 3);
    ::close(file.descriptor());
    EXPECT_EQ(entries(dir).size(), 2u);
  }
  EXPECT_EQ(entries(dir), std::vector<std::string>{"ticks.csv"});
  EXPECT_EQ(contents(path), "frame,pos\n0,0\n");
  EXPECT_EQ(inode(path), before);
}

TEST_F(PendingFileTest, AReplacedFileKeepsItsMode) {
  const std::string path = dir + "/take.wav";
  put(path, "old");
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  std::string error;
  ASSERT_TRUE(write_through(path, "new", error)) << error;
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(contents(path), "new");
}

TEST_F(PendingFileTest, ALinkLeadsToItsTargetAndStaysALink) {
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
  put(dir + "/sub/real.wav", "old");
  ASSERT_EQ(symlink("sub/real.wav", (dir + "/first").c_str()), 0);
  ASSERT_EQ(symlink("first", (dir + "/link.wav").c_str()), 0);
  std::string error;
  ASSERT_TRUE(write_through(dir + "/link.wav", "new", error)) << error;
  struct stat info {};
  ASSERT_EQ(lstat((dir + "/link.wav").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(contents(dir + "/sub/real.wav"), "new");
  EXPECT_EQ(entries(dir + "/sub"), std::vector<std::string>{"real.wav"});

  // A link to nothing yet: the target is created.
  ASSERT_EQ(symlink("later.wav", (dir + "/dangling.wav").c_str()), 0);
  ASSERT_TRUE(write_through(dir + "/dangling.wav", "made", error)) << error;
  EXPECT_EQ(contents(dir + "/later.wav"), "made");
}

// 255 bytes is the longest name a Linux file system takes; the temporary name must fit too.
TEST_F(PendingFileTest, NamesOfEveryValidLengthAreTaken) {
  for (const std::size_t length : {1u, 240u, 241u, 250u, 255u}) {
    const std::string path = dir + "/" + std::string(length, 'n');
    std::string error;
    ASSERT_TRUE(write_through(path, "x", error)) << length << ": " << error;
    EXPECT_EQ(contents(path), "x") << length;
    unlink(path.c_str());
  }
  EXPECT_TRUE(entries(dir).empty());
}

TEST(PendingFileName, TheTemporaryNameNeverPassesTheLongestName) {
  EXPECT_EQ(host::temporary_name("out/song.wav", 42, 3, 255), "out/.song.wav.42-3.part");
  const std::string long_name(255, 'n');
  // "." and ".42-3.part" take 11 of the 255 bytes, leaving 244 of the name; with process
  // 1234567 and attempt 99 the tail is ".1234567-99.part", 16 bytes, leaving 238.
  // Built up in steps: GCC 12 warns falsely (-Wrestrict) on a literal + a temporary string.
  std::string cut = ".";
  cut += std::string(244, 'n');
  EXPECT_EQ(host::temporary_name(long_name, 42, 3, 255), cut + ".42-3.part");
  cut = "d/.";
  cut += std::string(238, 'n');
  EXPECT_EQ(host::temporary_name("d/" + long_name, 1234567, 99, 255), cut + ".1234567-99.part");
}

TEST_F(PendingFileTest, ADeviceIsWrittenInPlace) {
  const std::string path = dir + "/null";
  if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "a copy of /dev/null needs root";
  const ino_t before = inode(path);
  std::string error;
  ASSERT_TRUE(write_through(path, "anything", error)) << error;
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  EXPECT_EQ(info.st_ino, before);
  EXPECT_EQ(entries(dir), std::vector<std::string>{"null"});
}

// Opening a pipe with no reader for writing would wait for one; it is refused at once.
TEST_F(PendingFileTest, APipeIsRefusedAndStaysAPipe) {
  const std::string path = dir + "/out.wav";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  host::PendingFile file;
  std::string error;
  EXPECT_FALSE(file.open(path, error));
  EXPECT_EQ(error, "not a regular file");
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(entries(dir), std::vector<std::string>{"out.wav"});
}

TEST_F(PendingFileTest, SameFileIsTheSameInodeByAnyName) {
  put(dir + "/song.mod", "M.K.");
  ASSERT_EQ(link((dir + "/song.mod").c_str(), (dir + "/hard.wav").c_str()), 0);
  ASSERT_EQ(symlink("song.mod", (dir + "/soft.wav").c_str()), 0);
  put(dir + "/other.mod", "M.K.");
  EXPECT_TRUE(host::same_file(dir + "/song.mod", dir + "/./song.mod"));
  EXPECT_TRUE(host::same_file(dir + "/hard.wav", dir + "/song.mod"));
  EXPECT_TRUE(host::same_file(dir + "/soft.wav", dir + "/song.mod"));
  EXPECT_FALSE(host::same_file(dir + "/other.mod", dir + "/song.mod"));
  EXPECT_FALSE(host::same_file(dir + "/absent.wav", dir + "/absent.wav"));
}

// A pid that no process holds: a child's, once it has been waited for.
pid_t gone_pid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// The temporary files of runs that were killed are removed when the next run of the same
// output starts: only this program's temporary names for that output, only regular files, only
// when their process is gone and nobody holds their lock.
TEST_F(PendingFileTest, ARunRemovesWhatKilledRunsLeftOfItsOutputAndNothingElse) {
  const pid_t gone = gone_pid();
  const pid_t alive = fork();
  if (alive == 0) {
    pause();
    _exit(0);
  }
  const std::string long_base(250, 'n');
  const auto part = [&](const std::string& base, pid_t pid, int attempt) {
    return host::temporary_name(dir + "/" + base, pid, attempt, 255).substr(dir.size() + 1);
  };
  const std::vector<std::string> abandoned = {part("song.wav", gone, 0), part("song.wav", gone, 7),
                                              part(long_base, gone, 0)};
  const std::vector<std::string> kept = {
      part("song.wav", alive, 0),  // its run goes on
      part("song.wav", gone, 1),   // held by a run this process cannot see (its lock)
      part("other.wav", gone, 0),  // another output's
      "."
      "song.wav." +
          std::to_string(gone) + "-0.partial",
      "song.wav." + std::to_string(gone) + "-0.part",
      "."
      "song.wav." +
          std::to_string(gone) + "x-0.part",
      part("song.wav", gone, 3),  // a link, not a regular file
      part("song.wav", gone, 4),  // a directory
  };
  for (const std::string& name : abandoned) put(dir + "/" + name, "cut");
  for (std::size_t k = 0; k + 2 < kept.size(); ++k) put(dir + "/" + kept[k], "keep");
  ASSERT_EQ(symlink("other.wav", (dir + "/" + kept[kept.size() - 2]).c_str()), 0);
  ASSERT_EQ(mkdir((dir + "/" + kept.back()).c_str(), 0700), 0);
  const int held = open((dir + "/" + kept[1]).c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  std::string error;
  ASSERT_TRUE(write_through(dir + "/song.wav", "new", error)) << error;
  ASSERT_TRUE(write_through(dir + "/" + long_base, "new", error)) << error;
  close(held);
  kill(alive, SIGKILL);
  waitpid(alive, nullptr, 0);

  std::vector<std::string> expected = kept;
  expected.push_back("song.wav");
  expected.push_back(long_base);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries(dir), expected);
  for (std::size_t k = 0; k + 2 < kept.size(); ++k) EXPECT_EQ(contents(dir + "/" + kept[k]), "keep") << kept[k];
}

// What would make the final rename fail is found when the file is created, not after a whole
// render: a name longer than the directory takes, a file in a sticky directory that belongs to
// another user.
TEST_F(PendingFileTest, ANameTooLongIsRefusedAtOnce) {
  host::PendingFile file;
  std::string error;
  EXPECT_FALSE(file.open(dir + "/" + std::string(256, 'n'), error));
  EXPECT_EQ(error, "File name too long");
  EXPECT_TRUE(entries(dir).empty());
}

// As another user (nobody), in a sticky directory: 0 when the file that belongs to root is
// refused with the reason and a new name is taken.
int open_as_nobody(const std::string& sticky) {
  if (setgid(65534) != 0 || setuid(65534) != 0) return 3;
  host::PendingFile file;
  std::string error;
  if (file.open(sticky + "/root.wav", error)) return 1;
  if (error != "it belongs to another user, in a sticky directory: only its owner may replace it") return 2;
  return file.open(sticky + "/mine.wav", error) ? 0 : 4;
}

TEST_F(PendingFileTest, AFileOfAnotherUserInAStickyDirectoryIsRefusedAtOnce) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's file needs root to make";
  const std::string sticky = dir + "/sticky";
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(sticky.c_str(), 0777), 0);
  ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
  put(sticky + "/root.wav", "root's");
  EXPECT_EXIT(std::exit(open_as_nobody(sticky)), testing::ExitedWithCode(0), "");
  EXPECT_EQ(contents(sticky + "/root.wav"), "root's");
  EXPECT_EQ(entries(sticky), std::vector<std::string>{"root.wav"});
}

}  // namespace
