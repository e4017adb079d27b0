// quenda-render as a process: its command line, its settings, its files and its exit statuses.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "host/sound_format.h"
#include "process_run.h"
#include "render_options.h"
#include "support/module_builder.h"

namespace {

using test::ModuleCell;
using test::run_render_process;

// The names in a directory without "." and "..", sorted because readdir promises no order and the
// tests compare whole listings. A directory that does not open gives an empty list.
std::vector<std::string> entries(const std::string& directory) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(directory.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Reads a whole sound file as interleaved 16-bit samples, left first; a file that does not open
// gives none. The buffer holds two samples a frame, so the file must be stereo.
std::vector<std::int16_t> sound_frames(const std::string& path, SF_INFO& info) {
  // libsndfile wants the format field zero before it opens a file for reading.
  info = SF_INFO{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return {};
  std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames) * 2);
  sf_readf_short(file, samples.data(), info.frames);
  sf_close(file);
  return samples;
}

// Gives each test a directory of its own holding one playable module, song.mod, and removes it
// afterwards. Many tests compare the directory's whole listing, so a stray temporary file or an
// output made too early shows up.
class RenderProcess : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quenda-render-run-XXXXXX";
    // mkdtemp puts the name it chose into `pattern`; if it fails, the assertion keeps the test
    // body from running.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    module = dir + "/song.mod";
    test::write_module(module, test::sounding_module({0}, {}));
  }
  void TearDown() override {
    // rmdir takes only an empty directory. A link is removed itself, not its target, and no test
    // makes a subdirectory.
    for (const std::string& name : entries(dir)) std::remove((dir + "/" + name).c_str());
    rmdir(dir.c_str());
  }
  std::string dir;
  std::string module;
};

TEST_F(RenderProcess, HelpAndVersionGoToStdout) {
  const auto help = run_render_process({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, render::usage_text());
  EXPECT_EQ(help.err, "");
  const auto version = run_render_process({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "Quenda v.75 \n");
}

TEST_F(RenderProcess, ABadCommandLineGivesItsReasonAndTheUsage) {
  const auto result = run_render_process({module, "--loops"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "quenda-render: --loops needs a value\n" + render::usage_text());
  EXPECT_EQ(entries(dir), std::vector<std::string>{"song.mod"});
}

TEST_F(RenderProcess, ABadSettingGivesOneLineAndStatus2) {
  const auto result = run_render_process({module}, {{"QUENDA_DRAM", "5"}});
  EXPECT_EQ(result.status, 2);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test; the
  // rest of the message is left open.
  EXPECT_EQ(result.err.rfind("QUENDA_DRAM=\"5\" ", 0), 0u) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
  EXPECT_EQ(entries(dir), std::vector<std::string>{"song.mod"});
}

TEST_F(RenderProcess, AnUnwritableOutputIsNamedWithStatus1) {
  const auto result = run_render_process({module, "--output", dir + "/missing/song.wav"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "quenda-render: cannot write " + dir + "/missing/song.wav: No such file or directory\n");
}

// The module is opened before any file is made, and named when it does not open.
TEST_F(RenderProcess, AMissingModuleIsNamedWithStatus1AndNoFile) {
  const auto result =
      run_render_process({dir + "/missing.mod", "--output", dir + "/out.wav", "--trace", dir + "/ticks.csv"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "quenda-render: cannot open the module " + dir + "/missing.mod: No such file or directory\n");
  EXPECT_EQ(entries(dir), std::vector<std::string>{"song.mod"});
  // The default output, /nonexistent/x.wav, could not be written either; that the module is named
  // shows which is tried first.
  const auto nowhere = run_render_process({"/nonexistent/x.mod"});
  EXPECT_EQ(nowhere.status, 1);
  EXPECT_EQ(nowhere.err, "quenda-render: cannot open the module /nonexistent/x.mod: No such file or directory\n");
}

TEST_F(RenderProcess, TheProgramsErrorEndsWithStatus1AndNoFile) {
  // Long enough to reach past the tag at offset 1080.
  std::ofstream(dir + "/bad.mod") << std::string(2000, 'x');  // a tag the player does not know
  const auto result =
      run_render_process({dir + "/bad.mod", "--output", dir + "/out.wav", "--trace", dir + "/ticks.csv"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("\nERROR: Unable to read file.\n"), std::string::npos) << result.err;
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"bad.mod", "song.mod"}));
}

TEST_F(RenderProcess, WithoutACardTheDetectionErrorFollowsTheBanner) {
  // BLASTER is cleared before each run, so a test that does not set it gets the default card.
  const auto result = run_render_process({module}, {{"BLASTER", "A220 I5 D1"}});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "BLASTER=\"A220 I5 D1\" has no E field, so the machine has no EMU8000; the player looks for one at "
            "E620, E640, E660, E680, E6A0, E6C0, E6E0 and E700\n"
            "Quenda v.75 \nEMU8000 Modplayer\nby the Quenda developers\nERROR: EMU8000 not detected!\n");
}

TEST_F(RenderProcess, MessagesGoToStderrAndQuietLeavesThemOut) {
  const auto loud = run_render_process({module, "--seconds", "0.1"});
  EXPECT_EQ(loud.status, 0);
  EXPECT_EQ(loud.out, "");
  EXPECT_EQ(loud.err,
            "Quenda v.75 \nEMU8000 Modplayer\nby the Quenda developers\nEMU8000 detected at base address 0x620\n"
            "Onboard DRAM: 28672kB\n");
  const auto quiet = run_render_process({module, "--seconds", "0.1", "--quiet"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
}

// With no sound memory no sample record is placed, the empty ones included. A warning the
// user must see: it stays under --quiet.
TEST_F(RenderProcess, SamplesLeftOutAreReportedAndTheRenderGoesOn) {
  const auto result = run_render_process({module, "--seconds", "0.5", "--quiet"}, {{"QUENDA_DRAM", "0"}});
  EXPECT_EQ(result.status, 0);
  // A MOD header has 31 sample records, which is the count reported.
  EXPECT_EQ(result.err, "quenda-render: 31 samples not loaded into the sound memory: they are silent in the render\n");
  SF_INFO info;
  EXPECT_EQ(sound_frames(dir + "/song.wav", info).size(), 2u * 22050);
}

TEST_F(RenderProcess, SecondsGiveThatManyFramesBesideTheModule) {
  const auto result = run_render_process({module, "--seconds", "1.5", "--quiet"});
  ASSERT_EQ(result.status, 0) << result.err;
  SF_INFO info;
  const std::vector<std::int16_t> samples = sound_frames(dir + "/song.wav", info);
  EXPECT_EQ(info.frames, 66150);
  EXPECT_EQ(info.samplerate, 44100);
  EXPECT_EQ(info.channels, 2);
  EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [](std::int16_t s) { return s != 0; })) << "it sounds";
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"song.mod", "song.wav"}));
}

TEST_F(RenderProcess, TwoRunsGiveTheSameFilesAndTraces) {
  // The extra cells bring in a tempo change, a retriggered note and a break to row 10, so timing
  // beyond plain rows has to repeat too.
  test::write_module(
      module, test::sounding_module({0, 1}, {ModuleCell{0, 8, 1, 0, 0, 15, 0x90}, ModuleCell{1, 2, 2, 300, 1, 14, 0x93},
                                             ModuleCell{1, 20, 0, 0, 0, 13, 0x10}}));
  for (const char* run : {"1", "2"}) {
    // Named, because the environment holds a bare pointer that must stay valid during the call.
    const std::string ports = dir + "/ports" + run + ".txt";
    const auto result = run_render_process(
        {module, "-c80", "/rt3", "--output", dir + "/take" + run + ".wav", "--trace", dir + "/ticks" + run + ".csv"},
        {{"QUENDA_PORT_TRACE", ports.c_str()}});
    ASSERT_EQ(result.status, 0) << result.err;
  }
  EXPECT_EQ(test::read_file(dir + "/take1.wav"), test::read_file(dir + "/take2.wav"));
  EXPECT_EQ(test::read_file(dir + "/ticks1.csv"), test::read_file(dir + "/ticks2.csv"));
  EXPECT_EQ(test::read_file(dir + "/ports1.txt"), test::read_file(dir + "/ports2.txt"));
  // Two missing traces would read as equal empty strings; the size rules that out.
  EXPECT_GT(test::read_file(dir + "/ports1.txt").size(), 10000u);
}

TEST_F(RenderProcess, FlacHoldsTheSameFramesAsWavAndBothOpenInSox) {
  // The odd capitals show that the extension's case does not matter.
  ASSERT_EQ(run_render_process({module, "--output", dir + "/take.WAV", "--quiet"}).status, 0);
  ASSERT_EQ(run_render_process({module, "--output", dir + "/take.Flac", "--quiet"}).status, 0);
  SF_INFO wav_info;
  SF_INFO flac_info;
  const std::vector<std::int16_t> wav = sound_frames(dir + "/take.WAV", wav_info);
  const std::vector<std::int16_t> flac = sound_frames(dir + "/take.Flac", flac_info);
  // The mask leaves the container and drops the sample encoding.
  EXPECT_EQ(wav_info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
  EXPECT_EQ(flac_info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
  EXPECT_FALSE(wav.empty());
  EXPECT_EQ(wav, flac);
  // Comes after the libsndfile checks, which count even where the rest is skipped.
  if (std::system("command -v soxi >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
  for (const char* name : {"/take.WAV", "/take.Flac"}) {
    const std::string command = "soxi -s '" + dir + name + "' > '" + dir + "/frames.txt' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << name;
    // soxi -s prints the samples of one channel, which is the number of frames; stoll stops at the
    // newline.
    EXPECT_EQ(std::stoll(test::read_file(dir + "/frames.txt")), wav_info.frames) << name;
  }
}

// What libsndfile writes, by the extension; a kind it cannot write is refused with the list.
TEST_F(RenderProcess, TheExtensionChoosesTheKind) {
  const struct {
    const char* name;
    int format;
  } kinds[] = {
      {"take.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
      {"take.RF64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16},
      {"take.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
  };
  std::vector<std::string> made = {"song.mod"};
  for (const auto& kind : kinds) {
    if (host::sound_format_for_name(kind.name) == 0) continue;  // a library without it
    // Only the kinds really tried are expected in the listing at the end.
    made.emplace_back(kind.name);
    const auto result = run_render_process({module, "--seconds", "0.5", "--quiet", "--output", dir + "/" + kind.name});
    ASSERT_EQ(result.status, 0) << kind.name << ": " << result.err;
    SF_INFO info;
    EXPECT_FALSE(sound_frames(dir + "/" + kind.name, info).empty()) << kind.name;
    EXPECT_EQ(info.format, kind.format) << kind.name;
    EXPECT_EQ(info.samplerate, 44100) << kind.name;
  }
  const auto unknown = run_render_process({module, "--output", dir + "/take.xyz"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err, "quenda-render: cannot write " + dir +
                             "/take.xyz: \".xyz\" names no kind of sound file that can be written here (these can: " +
                             host::writable_extensions() + ")\n");
  std::sort(made.begin(), made.end());
  EXPECT_EQ(entries(dir), made);
}

// An output replaced through a link: the link stays, its target gets the sound and keeps its
// mode. A name of 250 bytes is taken although its temporary name would be longer.
TEST_F(RenderProcess, AnOutputIsReplacedWhereItIsAsItWas) {
  // The old output is no sound file, so the frames read below can come only from the new one.
  test::write_module(dir + "/old.wav", test::sounding_module({0}, {}));
  ASSERT_EQ(chmod((dir + "/old.wav").c_str(), 0600), 0);
  ASSERT_EQ(symlink("old.wav", (dir + "/link.wav").c_str()), 0);
  ASSERT_EQ(run_render_process({module, "--seconds", "0.5", "--quiet", "--output", dir + "/link.wav"}).status, 0);
  struct stat info {};
  // lstat looks at the link itself, where stat would follow it.
  ASSERT_EQ(lstat((dir + "/link.wav").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(stat((dir + "/old.wav").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  SF_INFO sound;
  EXPECT_EQ(sound_frames(dir + "/old.wav", sound).size(), 2u * 22050);

  // 246 + 4 = 250 bytes, close to the 255 that common file systems allow for a name, so a suffix
  // of six or more would not fit.
  const std::string long_name = std::string(246, 'n') + ".wav";
  const auto result = run_render_process({module, "--seconds", "0.5", "--quiet", "--output", dir + "/" + long_name});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(sound_frames(dir + "/" + long_name, sound).size(), 2u * 22050);
}

// Control bytes from the command line reach the terminal as glyphs, never as themselves.
TEST_F(RenderProcess, ControlBytesInArgumentsAreShownAsGlyphs) {
  // Escape, 0x1b, shows as U+2190 and bell, 0x07, as U+2022, their glyphs in code page 437. In
  // these literals the character after a hex escape must not be a hex digit, or it would become
  // part of it.
  const auto option = run_render_process({module, "--b\x1b[2Jad"});
  EXPECT_EQ(option.status, 2);
  EXPECT_EQ(option.err, "quenda-render: unknown option --b\u2190[2Jad\n" + render::usage_text());
  const auto seconds = run_render_process({module, "--seconds", "1\x07"});
  EXPECT_EQ(seconds.err.substr(0, seconds.err.find('\n')),
            "quenda-render: --seconds takes a decimal number of seconds, not \"1\u2022\"");
  const auto name = run_render_process({dir + "/\x1b]0;title\x07.mod"});
  EXPECT_EQ(name.status, 1);
  EXPECT_EQ(name.err,
            "quenda-render: cannot open the module " + dir + "/\u2190]0;title\u2022.mod: No such file or directory\n");
}

TEST_F(RenderProcess, TheTimelineCannotBeTheSoundFile) {
  // Both options name one path; the listing shows that it is refused before anything is made.
  const auto result = run_render_process({module, "--output", dir + "/take.wav", "--trace", dir + "/take.wav"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "quenda-render: cannot write " + dir + "/take.wav: it is the sound file too\n");
  EXPECT_EQ(entries(dir), std::vector<std::string>{"song.mod"});
}

TEST_F(RenderProcess, EachLoopIsAPass) {
  ASSERT_EQ(run_render_process({module, "--loops", "2", "--trace", dir + "/ticks.csv"}).status, 0);
  // One header line, then a line a tick: 64 rows of 6 ticks are 384 a pass, so two passes give 769
  // lines.
  EXPECT_EQ(test::read_lines(dir + "/ticks.csv").size(), 1u + 2 * 384);
}

// QUENDA_WAV, a setting of the machine, keeps what the card played.
TEST_F(RenderProcess, ASignalStopsTheRenderAndRemovesItsFile) {
  // So many loops keep the render running until the signal comes.
  const int pid =
      test::start_render_process({module, "--loops", "1000000"}, dir + "/err.txt", {{"QUENDA_WAV", dir + "/all.wav"}});
  // Waits until the render has begun writing (its temporary files are there).
  for (int i = 0; i < 5000 && entries(dir).size() < 4; ++i) usleep(1000);
  // The four are song.mod, err.txt and a file for each of the two sounds being written.
  ASSERT_EQ(entries(dir).size(), 4u);
  kill(pid, SIGTERM);
  // 143, SIGTERM being 15. A death by the signal and an exit with that number look the same here.
  EXPECT_EQ(test::wait_for_process(pid), 128 + SIGTERM);
  // The render's own song.wav is gone, while the capture stays under the name it was given.
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"all.wav", "err.txt", "song.mod"}));
  SF_INFO info;
  sound_frames(dir + "/all.wav", info);
  // A known format means that the file opened, so its header is readable although the render was
  // cut short.
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
}

TEST_F(RenderProcess, ACrashRemovesTheUnfinishedFileAndKeepsThePortTrace) {
  const int pid = test::start_render_process({module, "--loops", "1000000"}, dir + "/err.txt",
                                             {{"QUENDA_PORT_TRACE", dir + "/ports.txt"}});
  for (int i = 0; i < 5000 && entries(dir).size() < 4; ++i) usleep(1000);
  // Here the four are song.mod, err.txt, the port trace and the unfinished sound.
  ASSERT_EQ(entries(dir).size(), 4u);
  // Waits until the trace has been written out at least once, so it holds the start-up.
  for (int i = 0; i < 5000 && test::read_file(dir + "/ports.txt").empty(); ++i) usleep(1000);
  kill(pid, SIGSEGV);
  EXPECT_EQ(test::wait_for_process(pid), 128 + SIGSEGV);
  // Neither song.wav nor a temporary file is left after the crash.
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"err.txt", "ports.txt", "song.mod"}));
  const std::string ports = test::read_file(dir + "/ports.txt");
  EXPECT_EQ(ports.rfind("out16 0e22 00e0\nin16 0e20 000c\n", 0), 0u) << "it starts with the detection";
  EXPECT_EQ(ports.back(), '\n');
}

}  // namespace

// The render's pitch: the test module's sample is a square of 32 points, looped whole; one
// note of period 428 plays it at 3546895 / 428 = 8287.1 points per second (the PAL clock;
// the pitch word 47465 plays 8287.3), so 258.98 cycles a second.
TEST_F(RenderProcess, Period428PlaysAtThePalRate) {
  test::ModuleContent content;
  content.cells = {ModuleCell{0, 0, 0, 428, 1, 0, 0}};
  // Replaces the fixture's module by one with a single note, so no other channel disturbs the
  // crossings.
  test::write_module(module, content);
  ASSERT_EQ(run_render_process({module, "-c0", "-r0", "--seconds", "3", "--quiet"}).status, 0);
  SF_INFO info;
  const std::vector<std::int16_t> frames = sound_frames(dir + "/song.wav", info);
  // Rising crossings of the left channel after the first half second, placed between frames
  // by linear interpolation.
  std::vector<double> crossings;
  for (std::size_t i = 22050; i + 1 < frames.size() / 2; ++i) {
    // Left samples stand at even places, so these are frames i and i + 1.
    const double a = frames[2 * i], b = frames[2 * i + 2];
    // A step from -100 to 300 crosses at -100 / -400 = 0.25 of a frame. As a < 0 <= b, the divisor
    // is never zero.
    if (a < 0 && b >= 0) crossings.push_back(static_cast<double>(i) + a / (a - b));
  }
  // About 2.5 s * 259 = 647 are expected; the check also makes front and back below valid.
  ASSERT_GT(crossings.size(), 500u);
  // n crossings enclose n - 1 cycles.
  const double hz = static_cast<double>(crossings.size() - 1) * 44100.0 / (crossings.back() - crossings.front());
  // At this pitch 0.05 Hz is about a third of a cent.
  EXPECT_NEAR(hz, 258.98, 0.05);
}

// --gain reaches the sound file: +24 dB is 15.848932 times every sample, held to 16 bits, frame
// for frame; the machine's own capture (QUENDA_WAV) keeps what the card played.
TEST_F(RenderProcess, GainScalesTheSoundFileOnly) {
  ASSERT_EQ(run_render_process({module, "--seconds", "1", "--quiet", "--output", dir + "/plain.wav"}).status, 0);
  ASSERT_EQ(run_render_process({module, "--seconds", "1", "--quiet", "--gain", "24", "--output", dir + "/loud.wav"},
                               {{"QUENDA_WAV", (dir + "/card.wav").c_str()}})
                .status,
            0);
  SF_INFO info;
  const std::vector<std::int16_t> plain = sound_frames(dir + "/plain.wav", info);
  const std::vector<std::int16_t> loud = sound_frames(dir + "/loud.wav", info);
  const std::vector<std::int16_t> card = sound_frames(dir + "/card.wav", info);
  // Must hold before the loop, which indexes both by i.
  ASSERT_EQ(loud.size(), plain.size());
  int held = 0;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    // The factor is 15.8489: 1000 becomes 15849, while 3000 would be 47547 and is held at 32767.
    const long want = std::clamp(std::lround(plain[i] * std::pow(10.0, 24.0 / 20)), -32768L, 32767L);
    // Asserted, so that the first mismatch ends the test instead of every later one being listed
    // too.
    ASSERT_EQ(loud[i], want) << i;
    if (want == 32767 || want == -32768) ++held;
  }
  EXPECT_GT(held, 0) << "the test module is loud enough to reach the limits";
  ASSERT_GE(card.size(), plain.size());
  // The capture need not begin at the same frame as the render, so a stretch of 2000 samples, 1000
  // frames, of the plain take is looked for anywhere in it. Finding it unscaled shows that the
  // gain did not reach the capture.
  EXPECT_TRUE(std::search(card.begin(), card.end(), plain.begin() + 2000, plain.begin() + 4000) != card.end());
}
