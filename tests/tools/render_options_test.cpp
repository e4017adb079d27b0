// quenda-render takes its own "--" options out and leaves the rest to the player.
#include "render_options.h"

#include "key_script.h"
#include "run_length.h"
#include "support/module_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

// Puts a program name in front, as main receives it. No null pointer follows the last argument, so
// the parser has to go by the count.
render::ParsedCommandLine parse(std::initializer_list<const char*> arguments) {
  std::vector<const char*> argv = {"quenda-render"};
  argv.insert(argv.end(), arguments);
  return render::parse_command_line(static_cast<int>(argv.size()), argv.data());
}

using Action = render::ParsedCommandLine::Action;

TEST(RenderCommandLine, TakesItsOwnOptionsOutAndLeavesThePlayersInOrder) {
  // A value may follow its option as the next argument or after an equals sign. Arguments with a
  // single dash or a slash pass through, and so does the module's name, which the player needs as
  // well.
  const auto parsed = parse(
      {"-c10", "song.mod", "--output", "out.flac", "/rt4", "--seconds", "2.5", "--trace=ticks.csv", "--quiet", "-ct2"});
  ASSERT_EQ(parsed.action, Action::render) << parsed.reason;
  const render::RenderOptions& o = parsed.options;
  EXPECT_EQ(o.player_arguments, (std::vector<std::string>{"-c10", "song.mod", "/rt4", "-ct2"}));
  EXPECT_EQ(o.module, "song.mod");
  EXPECT_EQ(o.output, "out.flac");
  // 2.5 seconds at 44100 frames a second.
  EXPECT_EQ(o.frames, 110250u);
  EXPECT_EQ(o.trace, "ticks.csv");
  EXPECT_TRUE(o.quiet);
  EXPECT_EQ(parse({"song.mod", "--loops", "3"}).options.loops, 3u);
}

TEST(RenderCommandLine, DoubleDashEndsTheOptions) {
  // Only the first "--" is taken out; the second reaches the player like any other argument. The
  // "--output" after the first is the player's too, so the output keeps its default name.
  const auto parsed = parse({"--quiet", "--", "--output", "-c10", "--", "song.mod"});
  ASSERT_EQ(parsed.action, Action::render) << parsed.reason;
  EXPECT_TRUE(parsed.options.quiet);
  EXPECT_EQ(parsed.options.player_arguments, (std::vector<std::string>{"--output", "-c10", "--", "song.mod"}));
  EXPECT_EQ(parsed.options.module, "song.mod");
  EXPECT_EQ(parsed.options.output, "song.wav");
  EXPECT_EQ(parse({"song.mod", "--"}).action, Action::render);
  EXPECT_EQ(parse({"--", "--help"}).reason, "no MODULE given") << "after --, --help is the player's";
}

TEST(RenderCommandLine, ADashOutputIsStandardOutput) {
  const auto parsed = parse({"song.mod", "--output", "-"});
  ASSERT_EQ(parsed.action, Action::render) << parsed.reason;
  EXPECT_EQ(parsed.options.output, "-");
}

TEST(RenderCommandLine, DefaultsToOneLoopIntoAWavBesideTheModule) {
  const auto parsed = parse({"a.mod", "songs/b.mod"});
  ASSERT_EQ(parsed.action, Action::render);
  EXPECT_EQ(parsed.options.module, "songs/b.mod") << "the last name wins, as for the player";
  EXPECT_EQ(parsed.options.output, "songs/b.wav");
  // No frame count means that the length is set by the loops.
  EXPECT_FALSE(parsed.options.frames.has_value());
  EXPECT_EQ(parsed.options.loops, 1u);
  EXPECT_EQ(parsed.options.trace, "");
  EXPECT_FALSE(parsed.options.quiet);
}

TEST(RenderCommandLine, AnAbsolutePathIsTheModuleAndASlashOptionIsNot) {
  // A leading slash can begin a path or a player's option. "/song.mod", with no further slash,
  // counts as an option, which leaves the last command line without a module.
  const auto parsed = parse({"/home/me/song.mod", "/c10", "/rt2"});
  ASSERT_EQ(parsed.action, Action::render);
  EXPECT_EQ(parsed.options.module, "/home/me/song.mod");
  EXPECT_EQ(parsed.options.output, "/home/me/song.wav");
  EXPECT_EQ(parse({"/c10", "/song.mod"}).action, Action::bad);
}

// The extension starts at the last dot of the file name itself. A dot in a directory's name does
// not count, nor does one that begins the file name, and a closing dot is an empty extension.
TEST(RenderCommandLine, OutputNameReplacesTheExtensionOnly) {
  EXPECT_EQ(render::default_output_name("song.mod"), "song.wav");
  EXPECT_EQ(render::default_output_name("song"), "song.wav");
  EXPECT_EQ(render::default_output_name("mod.theme"), "mod.wav");
  EXPECT_EQ(render::default_output_name("dir.v2/song"), "dir.v2/song.wav");
  EXPECT_EQ(render::default_output_name("dir/.song"), "dir/.song.wav");
  EXPECT_EQ(render::default_output_name("a.b.MOD"), "a.b.wav");
  EXPECT_EQ(render::default_output_name("song."), "song.wav");
}

TEST(RenderCommandLine, SecondsRoundToWholeFrames) {
  struct Case {
    const char* seconds;
    std::uint64_t frames;
  };
  for (const Case c :
       {Case{"0", 0}, Case{"1", 44100}, Case{"10", 441000}, Case{"0.5", 22050}, Case{".5", 22050}, Case{"2.", 88200},
        Case{"0.00001", 0}, Case{"0.0000114", 1}, Case{"0.00001133786", 0}, Case{"0.000011337869", 1},
        Case{"600", 26460000}, Case{"0.1234567", 5444}, Case{"0.005", 221}, Case{"0.004999999999999999999999", 220}}) {
    // Halves round up: 0.005 s is 220.5 frames and gives 221. The long value just below it must
    // give 220, though a double cannot tell the two apart, so the conversion has to work on the
    // decimal digits. Zero frames is a valid result here; it is the command line that refuses it.
    EXPECT_EQ(offline::frames_for_seconds(c.seconds), c.frames) << c.seconds;
  }
  // 0.005 s is exactly 220.5 frames.
  for (const char* bad :
       {"", ".", "-1", "1e3", "1,5", "one", "1.2.3", " 1", "9999999999", "0.0000000000000000000000001"})
    EXPECT_FALSE(offline::frames_for_seconds(bad).has_value()) << bad;
}

// Arguments are judged from left to right: --version ends the reading before --bogus is seen,
// while a --bogus that comes first is already an error.
TEST(RenderCommandLine, HelpAndVersionWinWhereTheyStand) {
  EXPECT_EQ(parse({"--help"}).action, Action::help);
  EXPECT_EQ(parse({"song.mod", "--version", "--bogus"}).action, Action::version);
  EXPECT_EQ(parse({"--bogus", "--help"}).action, Action::bad);
}

TEST(RenderCommandLine, RefusesABadCommandLineWithItsReason) {
  struct Case {
    // An initializer_list does not own its elements. Those in the table below live as long as the
    // table, but a Case built in a function and returned would point at elements that are gone.
    std::initializer_list<const char*> arguments;
    const char* reason;
  };
  // clang-format off
  const Case cases[] = {
      {{}, "no MODULE given"},
      {{"-c10", "/r20"}, "no MODULE given"},
      {{"song.mod", "--output"}, "--output needs a value"},
      {{"song.mod", "--trace"}, "--trace needs a value"},
      {{"song.mod", "--output="}, "--output needs a file name"},
      {{"song.mod", "--bogus"}, "unknown option --bogus"},
      {{"song.mod", "---"}, "unknown option ---"},
      {{"song.mod", "--quiet=yes"}, "--quiet takes no value"},
      {{"song.mod", "--seconds", "-1"}, "--seconds takes a decimal number of seconds, not \"-1\""},
      {{"song.mod", "--loops", "0"}, "--loops takes a whole number from 1 to 1000000, not \"0\""},
      {{"song.mod", "--loops", "2x"}, "--loops takes a whole number from 1 to 1000000, not \"2x\""},
      {{"song.mod", "--seconds", "0"}, "--seconds takes more than 0 seconds (at least one frame, 1/44100 s)"},
      {{"song.mod", "--seconds", "0.00001"}, "--seconds takes more than 0 seconds (at least one frame, 1/44100 s)"},
      {{"song.mod", "--loops", "2", "--seconds", "1"}, "--loops and --seconds each set the length: give one of them"},
      {{"song.mod", "--seconds", "1", "--loops", "1"}, "--loops and --seconds each set the length: give one of them"},
      {{"song.mod", "--keys", "keys.txt"}, "--keys needs --seconds"},
      {{"song.mod", "--keys=", "--seconds", "1"}, "--keys needs a file name"},
      {{"song.mod", "--screen", "screen.bin"}, "--screen needs --seconds"},
  };
  // clang-format on
  for (const Case& c : cases) {
    const auto parsed = parse(c.arguments);
    EXPECT_EQ(parsed.action, Action::bad) << c.reason;
    // The whole reason is compared, since several cases differ in nothing else: a missing value
    // and an empty one are worded differently. "--loops 1" beside --seconds is refused although 1
    // is the default, so the parser must note that the option was given and not just look at its
    // value. 0.00001 s is refused like 0 because it rounds to no frames.
    EXPECT_EQ(parsed.reason, c.reason);
  }
}

TEST(RenderCommandLine, GainIsDecibelsFromMinus24To24) {
  EXPECT_EQ(parse({"song.mod"}).options.gain_db, 0.0);
  // These values are exact in binary, so comparing doubles for equality is sound. A value with a
  // minus sign is still the option's and is not left to the player.
  const std::pair<const char*, double> good[] = {{"6", 6.0},     {"-6", -6.0},     {"+3.5", 3.5}, {"24", 24.0},
                                                 {"-24", -24.0}, {"-0.25", -0.25}, {"0", 0.0},    {"12.", 12.0}};
  for (const auto& [text, db] : good) {
    const auto parsed = parse({"song.mod", "--gain", text});
    ASSERT_EQ(parsed.action, Action::render) << text << ": " << parsed.reason;
    EXPECT_EQ(parsed.options.gain_db, db) << text;
  }
  EXPECT_EQ(parse({"song.mod", "--gain=-12"}).options.gain_db, -12.0);
  // Stricter than strtod, which would accept "1e1", "inf", "nan" and a leading space. 24.5 and -25
  // lie just outside the range.
  for (const char* text : {"24.5", "-25", "", "-", ".", "6dB", "1e1", "inf", "nan", "--6", "1.2.3", " 6"}) {
    const auto parsed = parse({"song.mod", "--gain", text});
    EXPECT_EQ(parsed.action, Action::bad) << text;
    EXPECT_EQ(parsed.reason, std::string("--gain takes a number of decibels from -24 to 24, not \"") + text + "\"");
  }
  // A missing value has its own reason, unlike the empty one above, which is quoted as "".
  EXPECT_EQ(parse({"song.mod", "--gain"}).reason, "--gain needs a value");
}

TEST(RenderCommandLine, AValueMayLookLikeAnOption) {
  // An option that needs a value takes the next argument whatever it looks like, so --quiet is a
  // file name here and does not switch anything on.
  const auto parsed = parse({"song.mod", "--output", "--quiet"});
  ASSERT_EQ(parsed.action, Action::render);
  EXPECT_EQ(parsed.options.output, "--quiet");
  EXPECT_FALSE(parsed.options.quiet);
}

}  // namespace

TEST(RenderKeyScript, LinesOfFrameAndCode) {
  const std::string path = testing::TempDir() + "render_keys.txt";
  struct Case {
    const char* text;
    bool good;
    const char* error;  // for a bad one
  };
  // clang-format off
  const Case cases[] = {
      {"# a comment\n\n100 13\n100 0\n100 72\n2000 27\n", true, ""},
      {"100 13\n99 8\n", false, ":2: the frames go back"},
      {"100\n", false, ":1: a line takes FRAME CODE (a frame, a code from 0 to 255)"},
      {"100 256\n", false, ":1: a line takes FRAME CODE (a frame, a code from 0 to 255)"},
      {"-1 13\n", false, ":1: a line takes FRAME CODE (a frame, a code from 0 to 255)"},
      {"100 13 14\n", false, ":1: a line takes FRAME CODE (a frame, a code from 0 to 255)"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Each case writes over the same file, so the path in the expected errors stays the same.
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs(c.text, file);
    std::fclose(file);
    std::vector<offline::ScriptedKey> keys;
    std::string error;
    EXPECT_EQ(offline::read_key_script(path, keys, error), c.good) << c.text;
    if (c.good) {
      // The comment and the blank line give no keys. Three keys share frame 100: equal frames are
      // allowed, only going back is an error, and keys of one frame keep the order of their lines.
      ASSERT_EQ(keys.size(), 4u);
      EXPECT_EQ(keys[0].frame, 100u);
      EXPECT_EQ(keys[0].code, 13);
      EXPECT_EQ(keys[2].code, 72);
      EXPECT_EQ(keys[3].frame, 2000u);
    } else {
      // The error starts with the path, then the line's number counted from 1.
      EXPECT_EQ(error, path + c.error);
    }
  }
  // With the file gone, the same path now serves as the case of a script that does not exist.
  std::remove(path.c_str());
  std::vector<offline::ScriptedKey> keys;
  std::string error;
  EXPECT_FALSE(offline::read_key_script(path, keys, error));
  EXPECT_EQ(error, "cannot read the key script " + path + ": No such file or directory");
}

// Only a regular file of a sensible size is read: a device (which might never end) and a
// directory are never taken for an empty script; a name's control bytes are shown as glyphs.
// (A pipe, which could hold the read for good, and /dev/zero, which could take all memory,
// are cases of hostile_outputs.sh, under a bound.)
TEST(RenderKeyScript, OnlyARegularFileOfBoundedSize) {
  const test::TemporaryDirectory temporary;
  const std::string dir = temporary.path();
  const std::string big = dir + "/big.txt";
  {
    std::FILE* file = std::fopen(big.c_str(), "w");
    ASSERT_NE(file, nullptr);
    const std::string line = "100 13\n";
    // The loop stops only when the file is past the limit. At 16 MiB, or 16777216 bytes, 2396745
    // lines of seven bytes make 16777215, so one more is written and the file ends six bytes over.
    // The lines are valid, which leaves the size as the only ground for refusal.
    for (std::size_t written = 0; written <= offline::most_key_script_bytes; written += line.size())
      std::fputs(line.c_str(), file);
    std::fclose(file);
  }
  const std::pair<std::string, std::string> cases[] = {
      {"/dev/null", "cannot read the key script /dev/null: not a regular file"},
      {dir, "cannot read the key script " + dir + ": not a regular file"},
      {big, "cannot read the key script " + big + ": larger than 16 MiB"},
      {dir + "/no\x1b[2Jsuch", "cannot read the key script " + dir + "/no\u2190[2Jsuch: No such file or directory"},
  };
  // The last path holds an escape byte, 0x1b, which the message must show as the left arrow, its
  // glyph in the PC character set, so that printing the error sends no control sequence to a
  // terminal.
  for (const auto& [path, message] : cases) {
    std::vector<offline::ScriptedKey> keys;
    std::string error;
    EXPECT_FALSE(offline::read_key_script(path, keys, error)) << path;
    EXPECT_EQ(error, message);
    // A refused script must leave no keys behind, not even from lines that are good in themselves,
    // as those of the big file are.
    EXPECT_TRUE(keys.empty());
  }
}
