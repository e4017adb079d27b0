// The whole run against the emulated machine: every start-up message and error in its place,
// the samples-not-loaded prompt, the shutdown and the closing notice.
#include "driver/run_sequence.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "driver/command_line.h"
#include "hardware/card_setup.h"
#include "host/machine.h"
#include "loader/module_reader.h"
#include "loader/song.h"
#include "pc/break_signal.h"
#include "pc/console_grid.h"
#include "pc/interrupt_state.h"
#include "pc/keyboard_script.h"
#include "pc/memory_blocks_testing.h"
#include "pc/std_output_sink.h"
#include "player/redraw_hook.h"
#include "support/module_builder.h"
#include "support/recording_bus.h"

namespace {

// Gathers standard output only; text written straight to the console does not pass through the
// sink and is seen in the grid instead.
std::string printed;

// Standard output goes to the screen, as on DOS, and is kept for the test.
void screen_and_record(const char* text, std::size_t length) {
  printed.append(text, length);
  pc::console_write_stdout(text, length);
}

const std::string banner = "Quenda v.75 \nEMU8000 Modplayer\nby the Quenda developers\n";
const std::string card_lines = "EMU8000 detected at base address 0x620\nOnboard DRAM: 28672kB\n";

// -1 means the hook was not called, which a count of 0 could not show.
int samples_left_out = -1;
void record_samples_left_out(int count) { samples_left_out = count; }
int plays = 0;
void play_briefly() { ++plays; }

class RunSequence : public ::testing::Test {
 protected:
  // The sink and the counters are globals, so each test starts by resetting them; the earlier sink
  // is kept for the destructor to put back.
  RunSequence() {
    pc::console_reset();
    printed.clear();
    previous_sink_ = pc::set_output_sink(screen_and_record);
    samples_left_out = -1;
    plays = 0;
  }
  // The run leaves its state in globals, so everything it may have set is put back here, or it
  // would reach the next test. The allocation failure is disarmed as well, since a test that armed
  // it does not do so itself.
  ~RunSequence() override {
    pc::set_output_sink(previous_sink_);
    memory_fail_after(-1);
    machine_.reset();
    pc::reset_interrupt_state();
    pc::clear_break();
    clean_up_as_the_system_does();
    filename = nullptr;
    screen_update = nullptr;
    config = CONFIG{};
    std::memset(&song, 0, sizeof song);
    std::memset(sample, 0, sizeof sample);
  }

  // An error ends the run with the module file open and the storage obtained, for the system
  // to take back at exit; a test takes them back itself.
  static void clean_up_as_the_system_does() {
    // Both pointers are tested and then nulled, so the clean-up can run after a run that released
    // them itself, and twice in a row, as the load error test and the destructor do.
    if (modfile != nullptr) file_close(modfile);
    modfile = nullptr;
    if (pt_pdata != nullptr) mod_pfree(pt_pdata);
    pt_pdata = nullptr;
  }

  // Builds the emulated computer with its card; the defaults match the text in card_lines. A test
  // must call this before run() if a card is to answer.
  void machine(bool has_chip = true, WORD base = 0x620, std::uint32_t dram_kb = 28672,
               std::optional<emu::ChipOptions> chip = std::nullopt) {
    host::Settings settings;
    settings.has_chip = has_chip;
    settings.chip_base = base;
    settings.dram_kb = dram_kb;
    settings.audio = host::Settings::Audio::none;
    machine_.emplace(settings, chip);
  }

  // Builds a C-style argument list: "quenda" as the program name, then the arguments, then a null
  // that the count leaves out. The pointers lead into words, which is filled before they are
  // taken, because a later push_back could move the strings.
  int run(const std::vector<std::string>& arguments, const RunControl* control = &quiet_play) {
    std::vector<std::string> words{"quenda"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return run_quenda(static_cast<int>(words.size()), argv.data(), control);
  }

  static constexpr RunControl quiet_play = {record_samples_left_out, play_briefly, true};

  test::TemporaryDirectory dir_;
  std::optional<host::Machine> machine_;
  pc::OutputSink previous_sink_ = nullptr;
};

TEST_F(RunSequence, ACardAtAnAddressThatIsNoCandidateIsNotFound) {
  machine(true, 0x720);
  EXPECT_EQ(run({"song.mod"}), 1);
  EXPECT_EQ(printed, banner + "ERROR: EMU8000 not detected!\n");
}

TEST_F(RunSequence, TheAddressTakenIsDetectedTwice) {
  machine();
  std::vector<std::string> once;
  {
    // The first recorder lives in its own block so that it is gone before the second starts; the
    // two recordings then hold one detection and one whole run.
    test::RecordingBus bus;
    ASSERT_EQ(awe32Detect(0x620), 0);
    once = bus.lines();
  }
  test::RecordingBus bus;
  EXPECT_EQ(run({dir_.path() + "/absent"}), 1);
  const std::vector<std::string> lines = bus.lines();
  // The run must hold at least two detections' worth of lines, or the iterators below would pass
  // its end. As 0x620 is the first candidate, the recording opens with them directly.
  ASSERT_GE(lines.size(), 2 * once.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(once.size())), once);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(once.size()),
                                     lines.begin() + static_cast<long>(2 * once.size())),
            once);
}

TEST_F(RunSequence, TheLastCandidateAnswers) {
  machine(true, 0x700);
  // With no module named, the run still finds and reports the card before it fails on the file, so
  // the address can be checked without a module.
  EXPECT_EQ(run({"-c5"}), 1);
  EXPECT_EQ(printed, banner +
                         "EMU8000 detected at base address 0x700\nOnboard DRAM: 28672kB\n"
                         "\nERROR: Unable to open file.\n");
}

TEST_F(RunSequence, TheCompactLayoutIsReportedAtItsFirstPort) {
  emu::ChipOptions chip;
  chip.base = 0x620;
  chip.compact_layout = true;
  // The chip options carry the base 0x620, but the address reported is 0x624, four higher, where
  // this layout has its first port.
  machine(true, 0x620, 28672, chip);
  EXPECT_EQ(run({dir_.path() + "/absent"}), 1);
  EXPECT_EQ(printed, banner +
                         "EMU8000 detected at base address 0x624\nOnboard DRAM: 28672kB\n"
                         "\nERROR: Unable to open file.\n");
}

TEST_F(RunSequence, AnErrorStandsBelowTheLinesPrintedSoFar) {
  machine();
  EXPECT_EQ(run({test::data_path("libxmp-tdz3.mod")}), 1);
  EXPECT_EQ(printed, banner + card_lines + "\nERROR: Unable to read file.\n");
  const char* rows[] = {"Quenda v.75",
                        "EMU8000 Modplayer",
                        "by the Quenda developers",
                        "EMU8000 detected at base address 0x620",
                        "Onboard DRAM: 28672kB",
                        "",
                        "ERROR: Unable to read file."};
  // The grid gives rows without trailing spaces, so the first is "Quenda v.75" although the banner
  // prints a space after it. Row 6 is empty because of the line break that starts the error
  // message.
  for (int row = 1; row <= 7; ++row) EXPECT_EQ(pc::console_row_text(row), rows[row - 1]) << row;
  EXPECT_TRUE(pc::console_grid().cursor_visible);
}

struct LoadErrorCase {
  const char* file;
  const char* message;
};

TEST_F(RunSequence, LoadErrorsOfRealModules) {
  // clang-format off
  const LoadErrorCase cases[] = {
      {"libxmp-load_mod_shift_base_finetune.mod", "\nERROR: Unable to read file.\n"},
      {"libxmp-load_mod_no_valid_orders.mod",
       "\nERROR: Unable to allocate 0kB for pattern storage.\n"},
      {"libxmp-gidion_graveland.mod", "\nERROR: Unable to read pattern data.\n"},
      {"libxmp-flt_am_period_fall.mod",
       "ERROR: Unable to allocate memory for sample load buffer.\n"},
  };
  // clang-format on
  for (const LoadErrorCase& c : cases) {
    // Each module gets a fresh machine and an empty record. At the end of the pass the open file
    // and the pattern storage are taken back, since a failed run leaves them behind.
    machine();
    printed.clear();
    EXPECT_EQ(run({test::data_path(c.file)}), 1) << c.file;
    EXPECT_EQ(printed, banner + card_lines + c.message) << c.file;
    EXPECT_EQ(plays, 0) << c.file;
    clean_up_as_the_system_does();
    machine_.reset();
  }
}

TEST_F(RunSequence, RefusedPatternStorageReportsTheKilobytesOfCells) {
  machine();
  test::ModuleBytes module("8CHN");
  // The highest pattern number in the order list sets the pattern count: 63 gives 64 patterns. 64
  // patterns of 64 rows and 8 channels are 32768 cells, and at 4 bytes each that is 131072 bytes,
  // the 128kB in the message.
  module.order(0, 63);  // 64 patterns of 8 channels
  const std::string path = dir_.write("big.mod", module.bytes());
  memory_fail_after(0);  // the first request after the file name is the cell block
  EXPECT_EQ(run({path}), 1);
  EXPECT_EQ(printed, banner + card_lines + "\nERROR: Unable to allocate 128kB for pattern storage.\n");
}

// The closing notice: three line breaks, four lines, a blank line, four lines, a blank line,
// one line, a blank line, one line, three line breaks; every text line indented by three.
void expect_closing_notice(const std::string& text) {
  ASSERT_GE(text.size(), 6u);
  EXPECT_EQ(text.substr(0, 3), "\n\n\n");
  EXPECT_EQ(text.substr(text.size() - 3), "\n\n\n");
  const std::string body = text.substr(3, text.size() - 6);
  // Starts with one empty line and adds another at each line break, so 12 breaks in the body give
  // the 13 lines expected.
  std::vector<std::string> lines(1);
  for (char c : body) {
    if (c == '\n')
      lines.emplace_back();
    else
      lines.back() += c;
  }
  ASSERT_EQ(lines.size(), 13u) << text;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k == 4 || k == 9 || k == 11) {
      EXPECT_EQ(lines[k], "") << k;
      continue;
    }
    EXPECT_EQ(lines[k].substr(0, 3), "   ") << k;
    // Together with the check above, this makes the indent exactly three spaces, not just at least
    // three.
    EXPECT_NE(lines[k][3], ' ') << k;
    // At most 79 characters keeps a line out of the 80th column, where the console would wrap it
    // and upset the layout.
    EXPECT_LE(lines[k].size(), 79u) << k;
  }
  EXPECT_NE(lines[8].find("LICENSE"), std::string::npos);
  EXPECT_NE(lines[12].find("README"), std::string::npos);
  EXPECT_NE(lines[12].find("\"Reporting problems\""), std::string::npos);
}

TEST_F(RunSequence, AWholeRun) {
  machine();
  // Options stand on both sides of the file name, and both must be taken: -c10 sets ep1 and -rt3
  // sets ep2t.
  EXPECT_EQ(run({"-c10", test::data_path("bassoontracker-exodus-baum_load"), "-rt3"}), 0);
  EXPECT_EQ(plays, 1);
  EXPECT_EQ(samples_left_out, -1);
  EXPECT_EQ(config.ep1, 10);
  EXPECT_EQ(config.ep2t, 3);
  EXPECT_EQ(modfile, nullptr);   // closed after the upload
  EXPECT_EQ(pt_pdata, nullptr);  // released after the player stopped
  // This has to hold before the next line cuts the same length off the front to leave the notice
  // alone.
  ASSERT_EQ(printed.substr(0, banner.size() + card_lines.size()), banner + card_lines);
  expect_closing_notice(printed.substr(banner.size() + card_lines.size()));
  // The screen was cleared before the notice, which begins on row 4.
  EXPECT_EQ(pc::console_row_text(1), "");
  EXPECT_EQ(pc::console_row_text(3), "");
  EXPECT_NE(pc::console_row_text(4), "");
  EXPECT_TRUE(pc::console_grid().cursor_visible);
}

TEST_F(RunSequence, WithoutTheClosingNotice) {
  machine();
  const RunControl control = {record_samples_left_out, play_briefly, false};
  EXPECT_EQ(run({test::data_path("openmpt-test.mod")}, &control), 0);
  EXPECT_EQ(plays, 1);
  EXPECT_EQ(printed, banner + card_lines);
}

TEST_F(RunSequence, TheControlLoopRunsUntilEsc) {
  machine();
  pc::KeyScript keys;
  // Code 27 is Esc. With both hooks null the real control loop runs, and this key is what ends it.
  keys.key(27);
  const RunControl control = {nullptr, nullptr, true};
  EXPECT_EQ(run({test::data_path("openmpt-test.mod")}, &control), 0);
  EXPECT_EQ(keys.codes_read(), 1u);
  expect_closing_notice(printed.substr(banner.size() + card_lines.size()));
}

// Three samples of 65535 words (the file ends after the patterns): in 512 kB of sound memory
// the first fits, the other two are left out.
std::vector<std::uint8_t> module_too_big_for_512kb() {
  test::ModuleBytes module;
  // The length is in words, so each sample claims 131070 bytes. The 1024 zeros are one pattern: 64
  // rows of 4 channels at 4 bytes a cell.
  for (int i = 0; i < 3; ++i) module.sample(i, "", 0xFFFF, 0, 64, 0, 1);
  module.append_zeros(1024);
  return module.bytes();
}

TEST_F(RunSequence, SamplesLeftOutAreCountedToTheHook) {
  machine(true, 0x620, 512);
  const std::string path = dir_.write("big.mod", module_too_big_for_512kb());
  // No key is scripted here: with the hook set, the count goes to it and the run carries on to
  // playing without the prompt.
  EXPECT_EQ(run({path}), 0);
  EXPECT_EQ(samples_left_out, 2);
  EXPECT_EQ(plays, 1);
}

// The keyboard asks for the frame when it looks for a key: the moment to see the screen.
std::string row7_while_waiting;
// Called while the run waits for a key, when the prompt is still on the screen. It returns frame
// 0, for which both keys of the test below are scripted.
std::uint64_t look_at_row7() {
  row7_while_waiting = pc::console_row_text(7);
  return 0;
}

TEST_F(RunSequence, SamplesLeftOutPromptOnRow7AndWaitForOneKey) {
  machine(true, 0x620, 512);
  const std::string path = dir_.write("big.mod", module_too_big_for_512kb());
  row7_while_waiting.clear();
  pc::KeyScript keys(look_at_row7);
  // Two keys are ready but only one may be read: the prompt takes 'x' and must leave 'y' alone.
  keys.key_at(0, 'x').key_at(0, 'y');
  const RunControl control = {nullptr, play_briefly, false};
  EXPECT_EQ(run({path}, &control), 0);
  EXPECT_EQ(row7_while_waiting, "2 samples not loaded! [Press any key to continue]");
  EXPECT_EQ(keys.codes_read(), 1u);
  EXPECT_EQ(plays, 1);
  // The prompt is missing from standard output because it is written to the console directly,
  // which is why the test reads it from row 7.
  EXPECT_EQ(printed, banner + "EMU8000 detected at base address 0x620\nOnboard DRAM: 512kB\n");
}

}  // namespace
