// A pending file replaces only what it is asked to, only when committed: an existing file
// survives a discard byte for byte and by inode, a link leads to its target, a replaced file
// keeps its mode, a device is written in place, a pipe is refused without waiting.
#include "host/pending_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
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
  EXPECT_EQ(host::temporary_name(long_name, 42, 3, 255), "." + std::string(244, 'n') + ".42-3.part");
  EXPECT_EQ(host::temporary_name("d/" + long_name, 1234567, 99, 255),
            "d/." + std::string(238, 'n') + ".1234567-99.part");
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

}  // namespace
