// The front of a run: banner, usage text, the option table, the ".mod" retry, the header.
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/settings.h"
#include "loader/song.h"
#include "pc/std_output_sink.h"
#include "support/module_builder.h"

namespace {

// argv as main receives it, the command name first.
class Arguments {
 public:
  // The words are all in place before a pointer is taken, since a growing vector moves its strings
  // and would leave the pointers dangling. The closing null stands at argv[argc], as for main, and
  // argc does not count it.
  explicit Arguments(const std::vector<std::string>& words) : words_{"quenda"} {
    words_.insert(words_.end(), words.begin(), words.end());
    for (std::string& w : words_) pointers_.push_back(w.data());
    pointers_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(words_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};

class CommandLine : public ::testing::Test {
 protected:
  // The tested functions work on globals, so each test hands them back empty. filename may point
  // into a string of the test body, which is gone by now; it is set to null and not read.
  ~CommandLine() override {
    if (modfile != nullptr) file_close(modfile);
    modfile = nullptr;
    filename = nullptr;
    config = CONFIG{};
    std::memset(&song, 0, sizeof song);
  }
};

TEST_F(CommandLine, Banner) {
  pc::OutputCapture out;
  print_banner();
  EXPECT_EQ(out.text(), "Quenda v.75 \nEMU8000 Modplayer\nby the Quenda developers\n");
}

TEST_F(CommandLine, Version) {
  pc::OutputCapture out;
  print_version();
  EXPECT_EQ(out.text(), "Quenda v.75 \n");
}

TEST_F(CommandLine, UsageText) {
  pc::OutputCapture out;
  print_usage();
  EXPECT_EQ(out.text(),
            "\nUsage: quenda modfile[.mod] [-ctxxx] [-rtxxx] [-cxxx] [-rxxx]\n"
            "\n   -ct[0-12]   Effect processor 1 type\n"
            "\n   -c[0-255]   Effect processor 1 level"
            "\n   -r[0-255]   Effect porcessor 2 level\n\n");
}

// Starts from four values that all differ from the defaults, so a field that set_defaults left
// alone would show.
TEST_F(CommandLine, Defaults) {
  config = CONFIG{1, 2, 3, 4};
  set_defaults();
  EXPECT_EQ(config.ep1, 32);
  EXPECT_EQ(config.ep2, 32);
  EXPECT_EQ(config.ep1t, 0);
  EXPECT_EQ(config.ep2t, 0);
}

// Help and version count only as the sole argument and in lower case: "song.mod --help" is a run,
// and so is "--HELP". No argument at all asks for the usage text.
TEST_F(CommandLine, Requests) {
  // clang-format off
  const std::pair<std::vector<std::string>, CommandRequest> cases[] = {
      {{}, CommandRequest::usage},
      {{"--help"}, CommandRequest::usage},
      {{"--version"}, CommandRequest::version},
      {{"song.mod"}, CommandRequest::run},
      {{"-c10"}, CommandRequest::run},
      {{"song.mod", "--help"}, CommandRequest::run},
      {{"--version", "song.mod"}, CommandRequest::run},
      {{"--HELP"}, CommandRequest::run},
  };
  // clang-format on
  for (const auto& [words, want] : cases) {
    Arguments args(words);
    EXPECT_EQ(command_request(args.argc(), args.argv()), want) << args.argc();
  }
}

struct OptionCase {
  std::vector<std::string> words;
  CONFIG want;  // ep1, ep2, ep1t, ep2t
  // Null where no word counts as a file name.
  const char* filename;
};

// Numbers are taken modulo 256 before the range check: "-ct268" gives 268 - 256 = 12, a valid
// type, and "-c300" gives level 44. A type above 12 becomes 0, and so does an option without
// digits, while unknown options change nothing. A word with a leading slash is an option unless a
// second slash follows, so "/c40" sets a level but "/c/40" is a file name. Of repeated options or
// names the last one wins.
TEST_F(CommandLine, OptionTable) {
  // clang-format off
  const OptionCase cases[] = {
      {{"song"}, {32, 32, 0, 0}, "song"},
      {{"-ct12"}, {32, 32, 12, 0}, nullptr},
      {{"-ct13"}, {32, 32, 0, 0}, nullptr},
      {{"-ct99"}, {32, 32, 0, 0}, nullptr},
      {{"-ct268"}, {32, 32, 12, 0}, nullptr},
      {{"-ct5", "-ct"}, {32, 32, 0, 0}, nullptr},
      {{"-rt7"}, {32, 32, 0, 7}, nullptr},
      {{"/rt3"}, {32, 32, 0, 3}, nullptr},
      {{"-rt256"}, {32, 32, 0, 0}, nullptr},
      {{"-c300"}, {44, 32, 0, 0}, nullptr},
      {{"-c"}, {0, 32, 0, 0}, nullptr},
      {{"-cx"}, {0, 32, 0, 0}, nullptr},
      {{"-c-5"}, {0, 32, 0, 0}, nullptr},
      {{"-cT5"}, {0, 32, 0, 0}, nullptr},
      {{"-c12x7"}, {12, 32, 0, 0}, nullptr},
      {{"-c0255"}, {255, 32, 0, 0}, nullptr},
      {{"-c99999999999999999999"}, {255, 32, 0, 0}, nullptr},  // 10^20 - 1 modulo 256
      {{"/c40"}, {40, 32, 0, 0}, nullptr},
      {{"-r0"}, {32, 0, 0, 0}, nullptr},
      {{"-r255"}, {32, 255, 0, 0}, nullptr},
      {{"-r256"}, {32, 0, 0, 0}, nullptr},
      {{"-x5", "-C5", "-", "/", "-R9", "--help"}, {32, 32, 0, 0}, nullptr},
      {{"song", "-c10", "-c20"}, {20, 32, 0, 0}, "song"},
      {{"-rt4", "a.mod", "b.mod", "-r9"}, {32, 9, 0, 4}, "b.mod"},
      {{"/home/me/song.mod", "/c40"}, {40, 32, 0, 0}, "/home/me/song.mod"},
      {{"/c/40"}, {32, 32, 0, 0}, "/c/40"},
      {{"./song.mod"}, {32, 32, 0, 0}, "./song.mod"},
  };
  // clang-format on
  for (const OptionCase& c : cases) {
    // Every case starts from levels 32 and types 0, so no option carries over into the next one.
    set_defaults();
    // Must live until the checks are done, as filename can point into its words.
    Arguments args(c.words);
    parse_arguments(args.argc(), args.argv());
    // Names the failing case by its first word, so a case needs at least one word.
    const std::string what = c.words.front();
    EXPECT_EQ(config.ep1, c.want.ep1) << what;
    EXPECT_EQ(config.ep2, c.want.ep2) << what;
    EXPECT_EQ(config.ep1t, c.want.ep1t) << what;
    EXPECT_EQ(config.ep2t, c.want.ep2t) << what;
    if (c.filename == nullptr) {
      EXPECT_EQ(filename, nullptr) << what;
    } else {
      // A missing name ends the test here, before the string comparison; the EXPECT checks let the
      // remaining cases run.
      ASSERT_NE(filename, nullptr) << what;
      EXPECT_STREQ(filename, c.filename) << what;
    }
  }
}

// The content of the open module file, to tell which file was opened.
std::string opened_content() {
  // Takes at most 31 bytes, more than the test files' short texts need; the returned count sets
  // the length of the result.
  char buffer[32] = {};
  const DWORD count = file_read(modfile, buffer, sizeof buffer - 1);
  return std::string(buffer, count);
}

std::vector<std::uint8_t> text(const std::string& s) { return {s.begin(), s.end()}; }

// Both files exist, so only the order of the two attempts decides which content is read.
TEST_F(CommandLine, TheNameAsGivenOpensFirst) {
  test::TemporaryDirectory dir;
  dir.write("song", text("plain"));
  dir.write("song.mod", text("suffixed"));
  const std::string name = dir.path() + "/song";
  filename = name.c_str();
  pc::OutputCapture out;
  ASSERT_TRUE(open_module());
  EXPECT_EQ(opened_content(), "plain");
  EXPECT_EQ(out.text(), "");
}

TEST_F(CommandLine, ThenTheNameWithModAppended) {
  test::TemporaryDirectory dir;
  dir.write("song.mod", text("suffixed"));
  dir.write("song.mod.mod", text("twice"));
  pc::OutputCapture out;
  const std::string name = dir.path() + "/song";
  filename = name.c_str();
  ASSERT_TRUE(open_module());
  EXPECT_EQ(opened_content(), "suffixed");
  // The second open_module puts another file into modfile, and the teardown closes only that last
  // one.
  file_close(modfile);

  // Also a name that already ends in ".mod" gets the suffix once more.
  std::filesystem::remove(dir.path() + "/song.mod");
  const std::string with_suffix = dir.path() + "/song.mod";
  filename = with_suffix.c_str();
  ASSERT_TRUE(open_module());
  EXPECT_EQ(opened_content(), "twice");
  EXPECT_EQ(out.text(), "");
}

// Both "so" and "so.mod" are missing. modfile has to stay null, or the teardown would close a file
// that was never opened.
TEST_F(CommandLine, NeitherNameOpens) {
  test::TemporaryDirectory dir;
  dir.write("song", text("x"));  // "so" is no prefix match
  const std::string name = dir.path() + "/so";
  filename = name.c_str();
  pc::OutputCapture out;
  EXPECT_FALSE(open_module());
  EXPECT_EQ(modfile, nullptr);
  EXPECT_EQ(out.text(), "\nERROR: Unable to open file.\n");
}

TEST_F(CommandLine, ANameTooLongForTheHostIsAnOpenError) {
  // Well past the usual host limits of 255 characters for a name and 4096 for a path, so the host
  // refuses it outright instead of reporting a missing file.
  const std::string name(5000, 'a');
  filename = name.c_str();
  pc::OutputCapture out;
  EXPECT_FALSE(open_module());
  EXPECT_EQ(out.text(), "\nERROR: Unable to open file.\n");
}

// With a null name there is nothing to open or to append ".mod" to; the user gets the same message
// as for a missing file.
TEST_F(CommandLine, NoFileNameIsAnOpenError) {
  filename = nullptr;
  pc::OutputCapture out;
  EXPECT_FALSE(open_module());
  EXPECT_EQ(out.text(), "\nERROR: Unable to open file.\n");
}

TEST_F(CommandLine, HeaderOfAPlayableModule) {
  const std::string name = test::data_path("openmpt-test");  // opened with ".mod" appended
  filename = name.c_str();
  pc::OutputCapture out;
  ASSERT_TRUE(open_module());
  EXPECT_TRUE(read_header());
  EXPECT_EQ(song.no_channel, 4);
  EXPECT_EQ(out.text(), "");
}

// Opening succeeds and only read_header refuses the file, so the message speaks of reading, not of
// opening.
TEST_F(CommandLine, HeaderWithAnUnknownTag) {
  const std::string name = test::data_path("libxmp-tdz3.mod");
  filename = name.c_str();
  pc::OutputCapture out;
  ASSERT_TRUE(open_module());
  EXPECT_FALSE(read_header());
  EXPECT_EQ(out.text(), "\nERROR: Unable to read file.\n");
}

TEST_F(CommandLine, HeaderOfAFileTooShort) {
  test::TemporaryDirectory dir;
  test::ModuleBytes module;
  // The tag of a 31-sample module sits at bytes 1080 to 1083, so a file of 1000 bytes ends before
  // it.
  module.bytes().resize(1000);
  const std::string name = dir.write("short.mod", module.bytes());
  filename = name.c_str();
  pc::OutputCapture out;
  ASSERT_TRUE(open_module());
  EXPECT_FALSE(read_header());
  EXPECT_EQ(out.text(), "\nERROR: Unable to read file.\n");
}

}  // namespace
