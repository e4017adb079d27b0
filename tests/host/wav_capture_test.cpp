// QUENDA_WAV: every frame the machine renders, from its start, in a WAV file.
#include "host/wav_capture.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

TEST(WavCapture, HoldsEveryFrameFromTheStartAsWavWhateverTheName) {
  const std::string path = testing::TempDir() + "capture_" + std::to_string(getpid()) + ".flac";
  {
    host::Settings settings;
    settings.dram_kb = 512;
    host::Machine machine(settings);
    std::string error;
    auto capture = host::WavCapture::start(machine, path, error);
    ASSERT_NE(capture, nullptr) << error;
    machine.run_until_frame(1000);
    machine.run_until_frame(44100);
    ASSERT_TRUE(capture->finish(error)) << error;
    EXPECT_EQ(capture->frames_written(), 44100U);
    machine.run_until_frame(50000);  // the sink is given back
  }
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  sf_close(file);
  EXPECT_EQ(info.frames, 44100);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  std::remove(path.c_str());
}

// At a WAV file's limit (lowered here from its 1,073,741,814 frames) the capture stops and
// keeps what it has, with sizes that tell its true length, and says so.
TEST(WavCapture, AtItsLimitTheCaptureStopsAndKeepsTheFile) {
  const std::string path = testing::TempDir() + "capture_limit_" + std::to_string(getpid()) + ".wav";
  {
    host::Settings settings;
    settings.dram_kb = 512;
    host::Machine machine(settings);
    std::string error;
    auto capture = host::WavCapture::start(machine, path, error);
    ASSERT_NE(capture, nullptr) << error;
    capture->lower_frame_limit(30000);
    machine.run_until_frame(44100);
    EXPECT_FALSE(capture->finish(error));
    EXPECT_EQ(error, "a WAV file cannot hold more than 0:00:00 of sound (30000 frames): it holds the first 0:00:00");
  }
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  sf_close(file);
  EXPECT_EQ(info.frames, 30000);
  std::FILE* raw = std::fopen(path.c_str(), "rb");
  ASSERT_NE(raw, nullptr);
  std::fseek(raw, 0, SEEK_END);
  EXPECT_EQ(std::ftell(raw), 44 + 30000 * 4) << "a plain 44-byte header and the frames";
  std::fclose(raw);
  std::remove(path.c_str());
}

TEST(WavCapture, AFileThatCannotBeCreatedGivesTheReason) {
  host::Settings settings;
  settings.has_chip = false;
  host::Machine machine(settings);
  std::string error;
  EXPECT_EQ(host::WavCapture::start(machine, "/nonexistent-dir/a.wav", error), nullptr);
  EXPECT_EQ(error, "No such file or directory");
}

}  // namespace
