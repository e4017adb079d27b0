// The run up to the card: usage, help, version, and a bus on which no card answers (every
// candidate probed once, nothing else touched).
#include "driver/run_sequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/settings.h"
#include "driver/command_line.h"
#include "pc/console_grid.h"
#include "pc/std_output_sink.h"
#include "support/recording_bus.h"

namespace {

const std::string banner = "Quenda v.75 \nEMU8000 Modplayer\nby the Quenda developers\n";
const std::string usage =
    "\nUsage: quenda modfile[.mod] [-ctxxx] [-rtxxx] [-cxxx] [-rxxx]\n"
    "\n   -ct[0-12]   Effect processor 1 type\n"
    "\n   -c[0-255]   Effect processor 1 level"
    "\n   -r[0-255]   Effect porcessor 2 level\n\n";

int played = 0;
void play_stand_in() { ++played; }

class RunWithoutCard : public ::testing::Test {
 protected:
  RunWithoutCard() {
    pc::console_reset();
    played = 0;
  }
  ~RunWithoutCard() override {
    filename = nullptr;
    config = CONFIG{};
  }
  int run(const std::vector<std::string>& arguments) {
    std::vector<std::string> words{"quenda"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const RunControl control = {nullptr, play_stand_in, true};
    return run_quenda(static_cast<int>(words.size()), argv.data(), &control);
  }
};

TEST_F(RunWithoutCard, NoArgumentsPrintTheUsageTextAndTouchNoPort) {
  test::RecordingBus bus;
  pc::OutputCapture out;
  pc::console_grid().cursor_visible = true;
  EXPECT_EQ(run({}), 0);
  EXPECT_EQ(out.text(), banner + usage);
  EXPECT_TRUE(bus.lines().empty());
  EXPECT_TRUE(pc::console_grid().cursor_visible);
  EXPECT_EQ(config.ep1, 32);  // the defaults are stored before the usage text
}

TEST_F(RunWithoutCard, HelpIsTheUsageTextAndVersionTheFirstBannerLine) {
  test::RecordingBus bus;
  {
    pc::OutputCapture out;
    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_EQ(out.text(), banner + usage);
  }
  {
    pc::OutputCapture out;
    EXPECT_EQ(run({"--version"}), 0);
    EXPECT_EQ(out.text(), "Quenda v.75 \n");
  }
  EXPECT_TRUE(bus.lines().empty());
  EXPECT_TRUE(pc::console_grid().cursor_visible);
}

TEST_F(RunWithoutCard, NoCandidateAnswers) {
  pc::OutputCapture out;
  test::RecordingBus bus;
  EXPECT_EQ(run({"song.mod", "-c7"}), 1);
  // Each candidate's pointer port (base + 0x802) is used, in order, and nothing beyond 0x700.
  std::vector<WORD> pointer_ports;
  for (const test::Recorded& r : bus.transfers()) {
    const int base = r.port - 0x802;
    const bool candidate_like = base >= 0x600 && base <= 0x7E0 && base % 0x20 == 0;
    if (candidate_like && (pointer_ports.empty() || pointer_ports.back() != r.port)) pointer_ports.push_back(r.port);
  }
  EXPECT_EQ(pointer_ports, (std::vector<WORD>{0xE22, 0xE42, 0xE62, 0xE82, 0xEA2, 0xEC2, 0xEE2, 0xF02}));
  EXPECT_EQ(out.text(), banner + "ERROR: EMU8000 not detected!\n");
  EXPECT_EQ(config.ep1, 7);  // the options are taken before the card is looked for
  EXPECT_EQ(played, 0);
  EXPECT_TRUE(pc::console_grid().cursor_visible);
}

}  // namespace
