// File streams: open, seek from the start, counted reads, close.
#include "platform/file_stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include "support/module_builder.h"

namespace {

const std::vector<std::uint8_t> ten_bytes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

TEST(FileStream, MissingFileDoesNotOpen) {
  test::TemporaryDirectory dir;
  EXPECT_EQ(file_open((dir.path() + "/absent").c_str()), nullptr);
  EXPECT_EQ(file_open(""), nullptr);
}

TEST(FileStream, DirectoryDoesNotOpen) {
  test::TemporaryDirectory dir;
  EXPECT_EQ(file_open(dir.path().c_str()), nullptr);
}

// A pipe with no writer would hold a blocking open until one came; it is no file and does not
// open, at once. Nor does a device.
TEST(FileStream, PipesAndDevicesDoNotOpen) {
  test::TemporaryDirectory dir;
  const std::string pipe = dir.path() + "/song.mod";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(file_open(pipe.c_str()), nullptr);
  EXPECT_EQ(file_open("/dev/null"), nullptr);
}

TEST(FileStream, ReadsRawBytesAndReturnsTheCount) {
  test::TemporaryDirectory dir;
  const std::vector<std::uint8_t> raw = {'\r', '\n', 0x1A, 0, 0xFF};
  FileStream* file = file_open(dir.write("raw", raw).c_str());
  ASSERT_NE(file, nullptr);
  std::uint8_t buffer[8] = {};
  EXPECT_EQ(file_read(file, buffer, 8), 5U);  // a short read at the end
  EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 5), raw);
  EXPECT_EQ(file_read(file, buffer, 8), 0U);
  file_close(file);
}

TEST(FileStream, SeekCountsFromTheStart) {
  test::TemporaryDirectory dir;
  FileStream* file = file_open(dir.write("ten", ten_bytes).c_str());
  ASSERT_NE(file, nullptr);
  std::uint8_t buffer[4] = {};
  ASSERT_EQ(file_read(file, buffer, 3), 3U);
  ASSERT_TRUE(file_seek(file, 6));
  ASSERT_EQ(file_read(file, buffer, 4), 4U);
  EXPECT_EQ(buffer[0], 6);
  EXPECT_EQ(buffer[3], 9);
  ASSERT_TRUE(file_seek(file, 1));
  ASSERT_EQ(file_read(file, buffer, 1), 1U);
  EXPECT_EQ(buffer[0], 1);
  file_close(file);
}

TEST(FileStream, ReadBeyondTheEndDeliversNothing) {
  test::TemporaryDirectory dir;
  FileStream* file = file_open(dir.write("ten", ten_bytes).c_str());
  ASSERT_NE(file, nullptr);
  std::uint8_t buffer[4] = {};
  EXPECT_TRUE(file_seek(file, 100));
  EXPECT_EQ(file_read(file, buffer, 4), 0U);
  file_close(file);
}

}  // namespace
