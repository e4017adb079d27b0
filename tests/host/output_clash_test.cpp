// Every output of a run is a file of its own: none is an input (the module), and no two are
// one file, by the same name, another name of it, a link or a hard link, whether it exists
// yet or not. A character device may take any number of them.
#include "host/output_clash.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/module_builder.h"

namespace {

class OutputClashTest : public testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir + "/song.mod") << "M.K.";
    std::ofstream(dir + "/old.wav") << "RIFF";
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
    ASSERT_EQ(link((dir + "/song.mod").c_str(), (dir + "/hard.mod").c_str()), 0);
    ASSERT_EQ(symlink("old.wav", (dir + "/old-link.wav").c_str()), 0);
    ASSERT_EQ(symlink("../new.wav", (dir + "/sub/up.wav").c_str()), 0);  // to a file not made yet
  }
  // The clash of the outputs (sound file, timeline, screen in order) with the module, as its
  // message; empty for none.
  std::string clash(const std::string& output, const std::string& trace, const std::string& screen = "") {
    const std::vector<host::RunFile> inputs{{"", "the module", dir + "/song.mod"}};
    const std::vector<host::RunFile> outputs{{"--output", "the sound file", output},
                                             {"--trace", "the tick timeline", trace},
                                             {"--screen", "the screen file", screen}};
    const auto found = host::first_clash(inputs, outputs);
    return found ? host::clash_message(inputs, outputs, *found) : std::string();
  }
  test::TemporaryDirectory temporary;
  const std::string dir = temporary.path();
};

TEST_F(OutputClashTest, TheFirstOutputThatIsAnotherFileOfTheRunIsNamed) {
  const std::string d = dir + "/";
  struct Case {
    std::string output, trace, screen, message;
  };
  const Case cases[] = {
      {d + "a.wav", d + "a.csv", d + "a.scr", ""},
      {d + "a.wav", d + "song.mod", "", "cannot write " + d + "song.mod: it is the module"},
      {d + "hard.mod", d + "a.csv", "", "cannot write " + d + "hard.mod: it is the module"},
      {d + "a.wav", d + "a.csv", d + "sub/../song.mod", "cannot write " + d + "sub/../song.mod: it is the module"},
      {d + "old.wav", d + "old-link.wav", "", "cannot write " + d + "old-link.wav: it is the sound file too"},
      {d + "a.wav", d + "a.csv", d + "./a.csv", "cannot write " + d + "./a.csv: it is the tick timeline too"},
      {d + "new.wav", d + "a.csv", d + "sub/up.wav", "cannot write " + d + "sub/up.wav: it is the sound file too"},
      {d + "sub/../new.wav", d + "new.wav", "", "cannot write " + d + "new.wav: it is the sound file too"},
      {d + "new.wav", d + "sub/new.wav", d + "New.wav", ""},
      {"/dev/null", "/dev/null", "/dev/null", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(clash(c.output, c.trace, c.screen), c.message) << c.output << " " << c.trace;
}

// An output may be an open descriptor (standard output): it is the file the descriptor is.
TEST_F(OutputClashTest, ADescriptorIsTheFileItIsOpenOn) {
  const int fd = open((dir + "/old.wav").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  const std::vector<host::RunFile> inputs{{"", "the module", dir + "/song.mod"}};
  const std::vector<host::RunFile> outputs{{"--output", "the sound file", "standard output", fd},
                                           {"QUENDA_PORT_TRACE", "the port trace", dir + "/old-link.wav"}};
  const auto found = host::first_clash(inputs, outputs);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(host::clash_message(inputs, outputs, *found),
            "cannot write " + dir + "/old-link.wav: it is the sound file too");
  close(fd);
}

// The offline tools check their own outputs and the settings' together.
TEST_F(OutputClashTest, TheSettingsOutputsAreOutputsOfTheRunToo) {
  host::Settings settings;
  settings.wav_path = dir + "/take.wav";
  settings.trace_path = dir + "/ports.txt";
  const std::vector<host::RunFile> inputs{{"", "the module", dir + "/song.mod"}, {"", "the key script", ""}};
  EXPECT_EQ(host::check_run_files(inputs, {{"--output", "the sound file", dir + "/a.wav"}}, settings), "");
  EXPECT_EQ(host::check_run_files(inputs, {{"--output", "the sound file", dir + "/ports.txt"}}, settings),
            "cannot write " + dir + "/ports.txt: it is the sound file too");
  EXPECT_EQ(host::check_run_files(inputs, {{"--screen", "the screen file", dir + "/./take.wav"}}, settings),
            "cannot write " + dir + "/take.wav: it is the screen file too");
}

}  // namespace
