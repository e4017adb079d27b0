// The machine's settings come from the environment; a bad one is refused with one line.
#include "host/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <string>

#include "support/case_names.h"

namespace {

// Stands in for the process environment. It lives at file scope because lookup receives only a
// variable's name and has nowhere else to find the values.
std::map<std::string, std::string> environment;

// Null means unset and "" means set but empty, as with getenv. The tests rely on the difference:
// BLASTER unset gives a chip at 0x620, BLASTER="" gives no chip. The pointer leads into the map's
// own string, so it holds only until parse replaces the map.
const char* lookup(const char* name) {
  const auto found = environment.find(name);
  return found == environment.end() ? nullptr : found->second.c_str();
}

// Replaces the whole map before parsing, so no variable from an earlier case carries over into the
// next.
host::SettingsResult parse(std::map<std::string, std::string> variables) {
  environment = std::move(variables);
  return host::parse_settings(lookup);
}

// A loops value of 0 can only mean that nothing was set, since QUENDA_LOOPS="0" itself is refused.
TEST(Settings, NothingSetGivesAFullyFittedCardAtE620) {
  const host::SettingsResult result = parse({});
  ASSERT_TRUE(result.settings.has_value());
  EXPECT_TRUE(result.settings->has_chip);
  EXPECT_EQ(result.settings->chip_base, 0x620);
  EXPECT_EQ(result.settings->dram_kb, 28672U);
  EXPECT_EQ(result.settings->audio, host::Settings::Audio::automatic);
  EXPECT_EQ(result.settings->wav_path, "");
  EXPECT_EQ(result.settings->trace_path, "");
  EXPECT_EQ(result.settings->loops, 0U);
}

// One BLASTER value and its outcome: refused, accepted without a chip, or accepted with a chip at
// base. has_chip counts only when valid is true, and base only when has_chip is true too.
struct BlasterCase {
  const char* value;
  bool valid;
  bool has_chip;
  WORD base;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BlasterCase. The quotes make leading and trailing blanks visible in a failure message.
void PrintTo(const BlasterCase& c, std::ostream* out) { *out << '"' << c.value << '"'; }

class BlasterField : public testing::TestWithParam<BlasterCase> {};

TEST_P(BlasterField, GivesTheChipOrABadValue) {
  const BlasterCase& c = GetParam();
  const host::SettingsResult result = parse({{"BLASTER", c.value}});
  // Some refused bases are well-formed numbers whose port range touches the PC's own devices. E1C
  // is taken because its first four ports end at 1F; E1D would reach 20, the interrupt controller.
  // E3D would likewise reach the timer at 40, and E9D the second interrupt controller at A0.
  if (!c.valid) {
    EXPECT_FALSE(result.settings.has_value());
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // message begins with the setting as it was given.
    EXPECT_EQ(result.error.rfind("BLASTER=\"" + std::string(c.value) + "\" ", 0), 0U) << result.error;
    // The message has to name the highest base: F7FF + 800 is FFFF, the last port address, while
    // F800 + 800 is 10000 and no longer fits in 16 bits.
    EXPECT_NE(result.error.find("F7FF"), std::string::npos);
    EXPECT_EQ(result.error.find('\n'), std::string::npos);
    return;
  }
  ASSERT_TRUE(result.settings.has_value()) << result.error;
  EXPECT_EQ(result.settings->has_chip, c.has_chip);
  if (c.has_chip) {
    EXPECT_EQ(result.settings->chip_base, c.base);
  }
}

// The chip's ports are W..W+3, W+0x400..W+0x403 and W+0x800..W+0x803.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlasterField,
    testing::Values(BlasterCase{"A220 I5 D1 H5 P330 E620 T6", true, true, 0x620},
                    BlasterCase{"A220 I5 D1 H5 P330 E640 T6", true, true, 0x640},
                    BlasterCase{"E700", true, true, 0x700}, BlasterCase{"  A220\tE6a0  ", true, true, 0x6A0},
                    BlasterCase{"e660", true, true, 0x660}, BlasterCase{"E0", true, true, 0x0},
                    BlasterCase{"E00620", true, true, 0x620}, BlasterCase{"EF7FF", true, true, 0xF7FF},
                    BlasterCase{"E1C", true, true, 0x1C}, BlasterCase{"E22", true, true, 0x22},
                    BlasterCase{"E3C", true, true, 0x3C}, BlasterCase{"E44", true, true, 0x44},
                    BlasterCase{"E9C", true, true, 0x9C}, BlasterCase{"EA2", true, true, 0xA2},
                    BlasterCase{"E620 E640", true, true, 0x620}, BlasterCase{"", true, false, 0},
                    BlasterCase{"A220 I5 D1 H5 P330 T6", true, false, 0}, BlasterCase{"EF800", false, false, 0},
                    BlasterCase{"E10000", false, false, 0}, BlasterCase{"E", false, false, 0},
                    BlasterCase{"A220 E62G", false, false, 0}, BlasterCase{"E0x620", false, false, 0},
                    BlasterCase{"E-620", false, false, 0}, BlasterCase{"E1D", false, false, 0},
                    BlasterCase{"E21", false, false, 0}, BlasterCase{"E3D", false, false, 0},
                    BlasterCase{"E40", false, false, 0}, BlasterCase{"E43", false, false, 0},
                    BlasterCase{"E9D", false, false, 0}, BlasterCase{"EA1", false, false, 0}),
    test::NamedByPrinting{});

// The line on stderr that says why the player will not find the card; none where it will.
TEST(Settings, ANoticeSaysWhyThePlayerFindsNoCard) {
  // The eight bases from 620 to 700 in steps of 20 hex, as both kinds of notice spell them out.
  const std::string probed = "E620, E640, E660, E680, E6A0, E6C0, E6E0 and E700";
  const struct {
    const char* blaster;  // nullptr: unset
    std::string notice;
  } cases[] = {
      {nullptr, ""},
      {"A220 I5 D1 H5 P330 E640 T6", ""},
      {"E700", ""},
      {"E00620", ""},
      {"", "BLASTER=\"\" has no E field, so the machine has no EMU8000; the player looks for one at " + probed},
      {"A220 I5 T6",
       "BLASTER=\"A220 I5 T6\" has no E field, so the machine has no EMU8000; the player looks for one at " + probed},
      {"E6a1", "BLASTER=\"E6a1\" puts the EMU8000 at E6A1, where the player does not look: it looks at " + probed},
      {"E0", "BLASTER=\"E0\" puts the EMU8000 at E0, where the player does not look: it looks at " + probed},
  };
  // All of these values are accepted, so a notice is no error. The address is judged as a number:
  // E00620 is 620 and draws no notice. The notice quotes the value as typed but prints the address
  // in capitals, E6a1 giving E6A1.
  for (const auto& c : cases) {
    // An unset variable needs an empty map, because a std::string cannot be built from a null
    // pointer.
    const host::SettingsResult result = c.blaster != nullptr ? parse({{"BLASTER", c.blaster}}) : parse({});
    ASSERT_TRUE(result.settings.has_value()) << result.error;
    EXPECT_EQ(result.settings->notice, c.notice) << (c.blaster != nullptr ? c.blaster : "(unset)");
  }
}

TEST(Settings, DramTakesTheCardSizesOnly) {
  for (std::uint32_t kb : {0U, 512U, 1024U, 2048U, 4096U, 8192U, 12288U, 28672U}) {
    const host::SettingsResult result = parse({{"QUENDA_DRAM", std::to_string(kb)}});
    ASSERT_TRUE(result.settings.has_value()) << kb;
    EXPECT_EQ(result.settings->dram_kb, kb);
  }
  // Near misses on both sides of 512, a suffix, a blank and a sign are refused, and so is an empty
  // value, which does not count as unset. The last number has twenty digits and exceeds 64 bits,
  // so a conversion that overflows must end in the same message.
  for (const char* bad : {"", "1", "511", "513", "32768", "512k", " 512", "-512", "99999999999999999999"}) {
    const host::SettingsResult result = parse({{"QUENDA_DRAM", bad}});
    EXPECT_FALSE(result.settings.has_value()) << bad;
    EXPECT_EQ(result.error, "QUENDA_DRAM=\"" + std::string(bad) +
                                "\" is not a sound memory size: it takes 0, 512, 1024, 2048, 4096, 8192, "
                                "12288 or 28672 (kilobytes)");
  }
}

// The match is exact: a capital letter or a trailing blank makes the value a bad one.
TEST(Settings, AudioIsAutoOrNone) {
  EXPECT_EQ(parse({{"QUENDA_AUDIO", "auto"}}).settings->audio, host::Settings::Audio::automatic);
  EXPECT_EQ(parse({{"QUENDA_AUDIO", "none"}}).settings->audio, host::Settings::Audio::none);
  for (const char* bad : {"", "None", "sdl", "auto "})
    EXPECT_EQ(parse({{"QUENDA_AUDIO", bad}}).error,
              "QUENDA_AUDIO=\"" + std::string(bad) + "\" is not an audio choice: it takes auto or none");
}

TEST(Settings, LoopsAreAWholeNumberOfPlays) {
  EXPECT_EQ(parse({{"QUENDA_LOOPS", "1"}}).settings->loops, 1U);
  EXPECT_EQ(parse({{"QUENDA_LOOPS", "007"}}).settings->loops, 7U);
  EXPECT_EQ(parse({{"QUENDA_LOOPS", "1000000"}}).settings->loops, 1000000U);
  // 1000001 is the first number past the upper limit. Signs, blanks and a decimal point are
  // refused even where the number itself would be in range.
  for (const char* bad : {"", "0", "-1", "+1", "1.0", "2 ", " 2", "1000001", "99999999999", "x"})
    EXPECT_EQ(parse({{"QUENDA_LOOPS", bad}}).error,
              "QUENDA_LOOPS=\"" + std::string(bad) +
                  "\" is not a number of plays: it takes a whole number from 1 to 1000000 (the run ends after the "
                  "song has played that often)");
}

// An empty wav_path or trace_path is what an unset variable leaves, so an empty name given on
// purpose is refused instead of passing for no output.
TEST(Settings, FileNamesAreKeptAndAnEmptyOneIsRefused) {
  const host::SettingsResult result = parse({{"QUENDA_WAV", "out.wav"}, {"QUENDA_PORT_TRACE", "ports.txt"}});
  ASSERT_TRUE(result.settings.has_value());
  EXPECT_EQ(result.settings->wav_path, "out.wav");
  EXPECT_EQ(result.settings->trace_path, "ports.txt");
  EXPECT_EQ(parse({{"QUENDA_WAV", ""}}).error.rfind("QUENDA_WAV=\"\" ", 0), 0U);
  EXPECT_EQ(parse({{"QUENDA_PORT_TRACE", ""}}).error.rfind("QUENDA_PORT_TRACE=\"\" ", 0), 0U);
}

TEST(Settings, FilesThatCannotBeCreatedAreNamed) {
  // mkdtemp writes the name it chose over the X's, so this has to be a writable array.
  char directory[] = "/tmp/quenda-settings-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  const std::string dir = directory;
  host::Settings settings;
  settings.wav_path = dir + "/out.wav";
  settings.trace_path = dir + "/ports.txt";
  EXPECT_EQ(host::check_settings_files(settings), "");
  struct stat info {};
  EXPECT_NE(stat(settings.wav_path.c_str(), &info), 0) << "the check leaves no file behind";
  EXPECT_NE(stat(settings.trace_path.c_str(), &info), 0);

  settings.wav_path = dir + "/missing/out.wav";
  EXPECT_EQ(host::check_settings_files(settings),
            "QUENDA_WAV=\"" + settings.wav_path +
                "\" cannot be created (No such file or directory): it takes the name of a WAV file to write");
  // With the WAV name cleared, the message can only come from the trace name.
  settings.wav_path.clear();
  settings.trace_path = dir;
  EXPECT_EQ(host::check_settings_files(settings),
            "QUENDA_PORT_TRACE=\"" + dir +
                "\" cannot be created (a directory): it takes the name of a file to write the port trace to");
  settings.trace_path = "/dev/null";
  EXPECT_EQ(host::check_settings_files(settings), "") << "an existing file that can be written will do";
  rmdir(directory);
}

// The player opens the name, else the name with ".mod": that file is the one no output may be.
TEST(Settings, AnOutputThatIsTheModuleIsRefused) {
  char directory[] = "/tmp/quenda-settings-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  const std::string dir = directory;
  // The module stays empty: these checks turn on which file a name leads to, not on what it holds.
  std::FILE* module = std::fopen((dir + "/song.mod").c_str(), "w");
  ASSERT_NE(module, nullptr);
  std::fclose(module);
  // The target is relative to the directory of the link, so link.wav leads to the song.mod beside
  // it.
  ASSERT_EQ(symlink("song.mod", (dir + "/link.wav").c_str()), 0);
  EXPECT_EQ(host::file_the_player_opens(dir + "/song"), dir + "/song.mod");
  EXPECT_EQ(host::file_the_player_opens(dir + "/song.mod"), dir + "/song.mod");
  EXPECT_EQ(host::file_the_player_opens(dir + "/other"), "");
  EXPECT_EQ(host::file_the_player_opens(dir), "") << "a directory is no module";

  host::Settings settings;
  settings.wav_path = dir + "/link.wav";
  // The names differ, yet the output is refused, because writing through the link would overwrite
  // the module.
  EXPECT_EQ(host::check_settings_against_module(settings, dir + "/song.mod"),
            "QUENDA_WAV=\"" + dir + "/link.wav\" is the module itself: it takes the name of a WAV file to write");
  settings.wav_path = dir + "/out.wav";
  settings.trace_path = dir + "/song.mod";
  EXPECT_EQ(host::check_settings_against_module(settings, dir + "/song.mod"),
            "QUENDA_PORT_TRACE=\"" + dir +
                "/song.mod\" is the module itself: it takes the name of a file to write the port trace to");
  // The trace name is still song.mod here; with an empty module path there is nothing for it to
  // clash with.
  EXPECT_EQ(host::check_settings_against_module(settings, ""), "") << "no module";
  settings.trace_path = dir + "/ports.txt";
  EXPECT_EQ(host::check_settings_against_module(settings, dir + "/song.mod"), "");
  // The two outputs may not be one file either, with or without a module.
  settings.trace_path = dir + "/./out.wav";
  // No out.wav exists at this point, so comparing inodes could not show that out.wav and ./out.wav
  // are one file; the clash has to be found from the paths.
  EXPECT_EQ(host::check_settings_against_module(settings, ""),
            "QUENDA_PORT_TRACE=\"" + dir +
                "/./out.wav\" is the file of QUENDA_WAV too: it takes the name of a file of its own to write the port "
                "trace to");
  // rmdir removes only an empty directory, so the link and the module go first.
  unlink((dir + "/link.wav").c_str());
  unlink((dir + "/song.mod").c_str());
  rmdir(directory);
}

// An escape sequence in a value would reach the terminal with the message.
TEST(Settings, ControlBytesInAValueAreShownAsGlyphs) {
  // Byte 1B becomes a left arrow and 7F a house, their code page 437 glyphs, while the printable
  // [2J between them stays as it is.
  EXPECT_EQ(
      parse({{"QUENDA_DRAM", "\x1b[2J\x7f"}}).error,
      "QUENDA_DRAM=\"\u2190[2J\u2302\" is not a sound memory size: it takes 0, 512, 1024, 2048, 4096, 8192, 12288 "
      "or 28672 (kilobytes)");
}

TEST(SettingsDeathTest, ABadValueEndsTheProcessWithOneLineAndStatus2) {
  // The statement runs in a child process, so the setenv does not reach the other tests. If the
  // value were accepted, the child would exit with 0 and fail the check for 2. The pattern allows
  // a newline only at the very end, which holds the message to one line.
  EXPECT_EXIT(
      {
        setenv("QUENDA_DRAM", "100", 1);
        host::read_settings_or_exit();
        std::exit(0);
      },
      testing::ExitedWithCode(2), "^QUENDA_DRAM=\"100\" is not a sound memory size: [^\n]*\n$");
}

}  // namespace
