// Sound files hold exactly the frames written, get their name only when complete, and leave
// nothing behind when they fail.
#include "host/sound_file.h"
#include "host/sound_format.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "support/case_names.h"

namespace {

std::vector<std::string> directory_entries(const std::string& directory) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(directory.c_str())) {
    while (const dirent* entry = readdir(dir))
      if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
    closedir(dir);
  }
  return names;
}

class SoundFileTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quenda-sound-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
  }
  void TearDown() override {
    for (const std::string& name : directory_entries(directory)) unlink((directory + "/" + name).c_str());
    rmdir(directory.c_str());
  }
  std::string directory;
};

std::vector<std::int16_t> test_frames(std::size_t count) {
  std::vector<std::int16_t> frames(count * 2);
  for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<std::int16_t>(i * 7919 - 32768);
  return frames;
}

struct FormatCase {
  const char* name;
  int major_format;
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

class SoundFileFormat : public SoundFileTest, public testing::WithParamInterface<FormatCase> {};

TEST_P(SoundFileFormat, HoldsTheFramesWrittenAndOpensInSox) {
  const std::string path = directory + "/" + GetParam().name;
  const std::vector<std::int16_t> frames = test_frames(1000);
  std::string error;
  auto file = host::SoundFile::create(path, error);
  ASSERT_NE(file, nullptr) << error;
  ASSERT_TRUE(file->write(frames.data(), 600));
  ASSERT_TRUE(file->write(frames.data() + 1200, 400));
  EXPECT_EQ(directory_entries(directory).size(), 1U);
  EXPECT_NE(access(path.c_str(), F_OK), 0) << "the name appears only when the file is complete";
  ASSERT_TRUE(file->finish(error)) << error;
  EXPECT_EQ(file->frames_written(), 1000U);
  EXPECT_EQ(directory_entries(directory), std::vector<std::string>{GetParam().name});

  SF_INFO info{};
  SNDFILE* in = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(info.samplerate, 44100);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.frames, 1000);
  EXPECT_EQ(info.format, GetParam().major_format | SF_FORMAT_PCM_16);
  std::vector<std::int16_t> back(2000);
  EXPECT_EQ(sf_readf_short(in, back.data(), 1000), 1000);
  sf_close(in);
  EXPECT_EQ(back, frames);

  if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
  EXPECT_EQ(std::system(("sox '" + path + "' -n stat 2>/dev/null").c_str()), 0);
}

INSTANTIATE_TEST_SUITE_P(Names, SoundFileFormat,
                         testing::Values(FormatCase{"song.wav", SF_FORMAT_WAV}, FormatCase{"song", SF_FORMAT_WAV},
                                         FormatCase{"song.flac", SF_FORMAT_FLAC},
                                         FormatCase{"SONG.FLAC", SF_FORMAT_FLAC},
                                         FormatCase{"song.Flac", SF_FORMAT_FLAC},
                                         FormatCase{"song.flac.wav", SF_FORMAT_WAV}),
                         test::NamedByPrinting{});

// +6 dB multiplies by 1.99526, -24 dB by 0.0630957; the products are rounded to the nearest
// and held to -32768..32767.
TEST_F(SoundFileTest, AGainScalesEverySampleAndSaturates) {
  struct Case {
    double db;
    std::vector<std::int16_t> in, out;
  };
  // clang-format off
  const Case cases[] = {
      {6, {1000, -1000, 100, 0, 16422, 16423, 20000, -32768}, {1995, -1995, 200, 0, 32766, 32767, 32767, -32768}},
      {-24, {1000, 20000, -32768, 7, 32767, -8}, {63, 1262, -2068, 0, 2067, -1}},
      {0, {1000, -32768, 32767, 1}, {1000, -32768, 32767, 1}},
  };
  // clang-format on
  for (const Case& c : cases) {
    const std::string path = directory + "/gain.wav";
    std::string error;
    auto file = host::SoundFile::create(path, error);
    ASSERT_NE(file, nullptr) << error;
    file->set_gain(c.db);
    ASSERT_TRUE(file->write(c.in.data(), c.in.size() / 2));
    ASSERT_TRUE(file->finish(error)) << error;
    SF_INFO info{};
    SNDFILE* in = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(in, nullptr);
    std::vector<std::int16_t> back(c.in.size());
    EXPECT_EQ(sf_readf_short(in, back.data(), info.frames), static_cast<sf_count_t>(c.in.size() / 2));
    sf_close(in);
    EXPECT_EQ(back, c.out) << c.db;
  }
}

// The extension names the kind, in any case; a name without one is WAV; a dot that starts the
// name marks a hidden file.
TEST(SoundFileName, TheExtensionNamesTheKind) {
  const struct {
    const char* name;
    int format;
  } cases[] = {
      {"song.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {"song", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {".flac", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {"a.b/song", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {"a/b.fLaC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      {"take.RF64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16},
      {"take.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
      {"song.flac ", 0},
      {"song.fla", 0},
      {"song.mod", 0},
      {"song.", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
  };
  for (const auto& c : cases) EXPECT_EQ(host::sound_format_for_name(c.name), c.format) << c.name;
}

// Opus takes no 44,100 Hz stream in this library, so it is not offered; MP3 is where the
// library has it.
TEST(SoundFileName, TheKindsOfferedAreTheOnesThatOpen) {
  const std::string list = host::writable_extensions();
  EXPECT_EQ(list.rfind(".wav, .rf64, .flac, .ogg", 0), 0u) << list;
  EXPECT_EQ(list.find(".opus"), std::string::npos) << list;
  EXPECT_EQ(host::sound_format_for_name("take.opus"), 0);
  EXPECT_EQ(host::unknown_kind_reason("x/take.Xyz"),
            "\".Xyz\" names no kind of sound file that can be written here (these can: " + list + ")");
}

// A WAV file's RIFF size is 32-bit: 4,294,967,295 bytes hold the 36 bytes of header after the
// size field and 4,294,967,259 bytes of frames, 1,073,741,814 whole frames of 4 bytes, which
// is 24,347.9 seconds.
TEST(SoundFileName, AWavFileEndsBefore4GiB) {
  EXPECT_EQ(host::most_frames_of(SF_FORMAT_WAV | SF_FORMAT_PCM_16), 1073741814u);
  EXPECT_EQ(host::frames_as_time(1073741814), "6:45:47");
  EXPECT_EQ(host::most_frames_of(SF_FORMAT_RF64 | SF_FORMAT_PCM_16), UINT64_MAX);
  EXPECT_EQ(host::most_frames_of(SF_FORMAT_FLAC | SF_FORMAT_PCM_16), UINT64_MAX);
}

TEST_F(SoundFileTest, AWriteBeyondTheLimitFailsAndLeavesNoFile) {
  std::string error;
  auto file = host::SoundFile::create(directory + "/long.wav", error);
  ASSERT_NE(file, nullptr) << error;
  EXPECT_EQ(file->most_frames(), 1073741814u);
  file->lower_frame_limit(1000);
  const std::vector<std::int16_t> frames = test_frames(1001);
  EXPECT_TRUE(file->write(frames.data(), 600));
  EXPECT_TRUE(file->write(frames.data(), 400)) << "the limit itself is reached";
  EXPECT_FALSE(file->write(frames.data(), 1)) << "one frame past it";
  EXPECT_FALSE(file->finish(error));
  EXPECT_EQ(error, "a WAV file cannot hold more than 0:00:00 of sound (1000 frames)");
  EXPECT_TRUE(directory_entries(directory).empty());
}

TEST_F(SoundFileTest, AnUnfinishedFileLeavesNothing) {
  {
    std::string error;
    auto file = host::SoundFile::create(directory + "/a.wav", error);
    ASSERT_NE(file, nullptr);
    const std::vector<std::int16_t> frames = test_frames(10);
    file->write(frames.data(), 10);
  }
  EXPECT_TRUE(directory_entries(directory).empty());
}

TEST_F(SoundFileTest, ASignalHandlerCanRemoveTheTemporaryFile) {
  std::string error;
  auto file = host::SoundFile::create(directory + "/a.flac", error);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(directory_entries(directory).size(), 1U);
  host::remove_unfinished_files();
  EXPECT_TRUE(directory_entries(directory).empty());
}

TEST_F(SoundFileTest, ADirectoryThatCannotTakeTheFileGivesTheReason) {
  std::string error;
  EXPECT_EQ(host::SoundFile::create(directory + "/missing/a.wav", error), nullptr);
  EXPECT_EQ(error, "No such file or directory");
}

// A full disk: the file size limit makes the writes fail as they would. Exits 0 when the
// write and the finish both report the failure.
void write_past_the_limit(const std::string& path) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = 100000;
  setrlimit(RLIMIT_FSIZE, &limit);
  std::string error;
  auto file = host::SoundFile::create(path, error);
  if (file == nullptr) std::exit(3);
  const std::vector<std::int16_t> frames = test_frames(4096);
  bool failed = false;
  for (int i = 0; i < 20 && !failed; ++i) failed = !file->write(frames.data(), 4096);
  if (!failed) std::exit(4);
  if (file->finish(error)) std::exit(5);
  std::exit(error.empty() ? 6 : 0);
}

TEST_F(SoundFileTest, AFailedWriteRemovesTheFile) {
  EXPECT_EXIT(write_past_the_limit(directory + "/big.wav"), testing::ExitedWithCode(0), "");
  EXPECT_TRUE(directory_entries(directory).empty());
}

// A name that is a pipe (or a device) is written in place, never replaced by a finished file:
// a pipe cannot take a WAV file, so it is refused with the library's reason and stays a pipe.
TEST_F(SoundFileTest, APipeIsNeverReplaced) {
  const std::string path = directory + "/out.wav";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);  // so the writer's open returns
  ASSERT_GE(reader, 0);
  std::string error;
  EXPECT_EQ(host::SoundFile::create(path, error), nullptr);
  EXPECT_FALSE(error.empty());
  close(reader);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(directory_entries(directory), std::vector<std::string>{"out.wav"});
}

// Every kind reports a full disk with the system's reason, the MP3 encoder too (the library's
// writer only logs its short writes, and its close reports none), and the old file of that
// name survives byte for byte. The disk is /dev/full through a link with the kind's extension,
// and a file size limit (its signal ignored) for the file that must survive.
class SoundFileFull : public SoundFileTest, public testing::WithParamInterface<const char*> {};

// Writes two seconds of frames to `path`; exits 0 when the write or the finish fails with
// `reason`, 1 when the file is taken, 2 for another reason. It ends with _exit: the library's
// Ogg writer leaks its stream when its first write fails, which is no fault of the file's.
void render_into(const std::string& path, const char* reason, rlim_t size_limit) {
  if (size_limit != 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = size_limit;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  const int outcome = [&] {
    std::string error;
    auto file = host::SoundFile::create(path, error);
    if (file == nullptr) return error == reason ? 0 : 2;
    const std::vector<std::int16_t> frames = test_frames(4410);
    for (int i = 0; i < 20; ++i)
      if (!file->write(frames.data(), 4410)) break;
    if (file->finish(error)) return 1;
    return error == reason ? 0 : 2;
  }();
  _exit(outcome);
}

TEST_P(SoundFileFull, AFullDiskIsReportedWithTheSystemsReason) {
  const std::string extension = GetParam();
  if (host::sound_format_for_name("a." + extension) == 0) GTEST_SKIP() << "the library writes no ." << extension;
  const std::string full = directory + "/full." + extension;
  ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
  EXPECT_EXIT(render_into(full, "No space left on device", 0), testing::ExitedWithCode(0), "");
  struct stat info {};
  ASSERT_EQ(lstat(full.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));

  const std::string old = directory + "/old." + extension;
  const std::string old_bytes(30000, 'x');
  {
    std::FILE* file = std::fopen(old.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(old_bytes.data(), 1, old_bytes.size(), file);
    std::fclose(file);
  }
  EXPECT_EXIT(render_into(old, "File too large", 20000), testing::ExitedWithCode(0), "");
  std::FILE* file = std::fopen(old.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::string back(40000, '\0');
  back.resize(std::fread(back.data(), 1, back.size(), file));
  std::fclose(file);
  EXPECT_EQ(back, old_bytes) << "the old file is kept";
  EXPECT_EQ(directory_entries(directory).size(), 2u) << "no temporary file is left";
}

INSTANTIATE_TEST_SUITE_P(Kinds, SoundFileFull, testing::Values("wav", "rf64", "flac", "ogg", "mp3"),
                         [](const testing::TestParamInfo<const char*>& kind) { return std::string(kind.param); });

// A stream to standard output: a pipe gets a header whose sizes are unknown (0xFFFFFFFF) and
// then the samples; a file it may seek in gets its sizes at the end, one opened for appending
// keeps them unknown; a run that ends before its first frame writes only the header.
std::string stream_bytes(int fd) {
  std::string bytes;
  char buffer[4096];
  lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
  return bytes;
}

std::uint32_t le32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int k = 3; k >= 0; --k) value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(k)]);
  return value;
}

TEST_F(SoundFileTest, AStreamHasAHeaderOfUnknownSizeWhereItCannotSeek) {
  const std::vector<std::int16_t> frames = test_frames(100);
  const std::string samples(reinterpret_cast<const char*>(frames.data()), 400);
  const std::string header_start(
      "RIFF\xff\xff\xff\xffWAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xac\0\0\x10\xb1\x02\0\x04\0\x10\0data", 40);

  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  std::string error;
  {
    auto stream = host::SoundFile::create_stream(pipe_ends[1], error);
    ASSERT_NE(stream, nullptr) << error;
    ASSERT_TRUE(stream->write(frames.data(), 100));
    ASSERT_TRUE(stream->finish(error)) << error;
  }
  close(pipe_ends[1]);
  std::string piped;
  char buffer[4096];
  for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
    piped.append(buffer, static_cast<std::size_t>(n));
  close(pipe_ends[0]);
  EXPECT_EQ(piped, header_start + std::string("\xff\xff\xff\xff", 4) + samples);

  for (const bool append : {false, true}) {
    const std::string path = directory + "/stream.wav";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | (append ? O_APPEND : 0), 0644);
    ASSERT_GE(fd, 0);
    auto stream = host::SoundFile::create_stream(fd, error);
    ASSERT_NE(stream, nullptr) << error;
    ASSERT_TRUE(stream->write(frames.data(), 100));
    ASSERT_TRUE(stream->finish(error)) << error;
    const std::string bytes = stream_bytes(fd);
    close(fd);
    ASSERT_EQ(bytes.size(), 444u);
    EXPECT_EQ(le32(bytes, 4), append ? 0xFFFFFFFFu : 436u) << append;
    EXPECT_EQ(le32(bytes, 40), append ? 0xFFFFFFFFu : 400u) << append;
    EXPECT_EQ(bytes.substr(44), samples);
    SF_INFO info{};
    SNDFILE* in = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(in, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.frames, 100) << "the library reads it, to its end, even with sizes unknown";
    sf_close(in);
    unlink(path.c_str());
  }

  ASSERT_EQ(pipe(pipe_ends), 0);
  {
    auto stream = host::SoundFile::create_stream(pipe_ends[1], error);
    ASSERT_NE(stream, nullptr) << error;
  }
  close(pipe_ends[1]);
  EXPECT_EQ(read(pipe_ends[0], buffer, sizeof buffer), 0) << "a stream never finished writes nothing";
  close(pipe_ends[0]);
}

TEST_F(SoundFileTest, AStreamThatCannotBeWrittenSaysWhy) {
  const int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  std::string error;
  auto stream = host::SoundFile::create_stream(fd, error);
  ASSERT_NE(stream, nullptr) << error;
  const std::vector<std::int16_t> frames = test_frames(20000);
  EXPECT_FALSE(stream->write(frames.data(), 20000));
  EXPECT_FALSE(stream->finish(error));
  EXPECT_EQ(error, "No space left on device");
  close(fd);
}

}  // namespace
