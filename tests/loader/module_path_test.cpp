// Odd and hostile module files through the program's whole path, as the fuzz target runs
// them: header, pattern storage, patterns, the upload into a card with 256 KB of sound memory,
// the status screen, the player's start, 300 ticks with rendering, the stop and the release.
// Each ends where the file's bytes say; none reads or writes out of bounds (the sanitizer
// build checks that).
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "loader/song.h"
#include "support/module_builder.h"
#include "support/module_run.h"

namespace {

using test::ModuleOutcome;

struct FileCase {
  const char* file;  // under tests/data
  ModuleOutcome outcome;
  int left_out;  // samples that did not fit into 256 KB
};

void PrintTo(const FileCase& c, std::ostream* out) { *out << c.file; }

class ModulePath : public testing::TestWithParam<FileCase> {};

TEST_P(ModulePath, EndsWhereTheFileSays) {
  const FileCase& c = GetParam();
  test::ModuleRunner runner;
  ASSERT_TRUE(runner.ready());
  const std::string path = test::data_path(c.file);
  const ModuleOutcome outcome = runner.run(path.c_str());
  EXPECT_EQ(outcome, c.outcome) << test::outcome_name(outcome);
  EXPECT_EQ(runner.samples_left_out(), c.left_out);
  EXPECT_EQ(pt_pdata, nullptr);
}

// The odd collection: foreign tags stop at the header, an order entry of 255 at the pattern
// storage; the rest play, the large ones without the samples that 256 KB cannot hold.
INSTANTIATE_TEST_SUITE_P(
    OddFiles, ModulePath,
    testing::Values(FileCase{"odd/bassoontracker-slide_to_note.mod", ModuleOutcome::played, 0},
                    FileCase{"odd/bassoontracker-volume_slide.mod", ModuleOutcome::played, 0},
                    FileCase{"odd/libxmp-acidfunk.wow.mod", ModuleOutcome::played, 6},
                    FileCase{"odd/libxmp-bonus.ft.mod", ModuleOutcome::played, 0},
                    FileCase{"odd/libxmp-crepequs.mod", ModuleOutcome::unreadable, 0},
                    FileCase{"odd/libxmp-crystals.mod", ModuleOutcome::played, 0},
                    FileCase{"odd/libxmp-dammed_illusion.mod", ModuleOutcome::unreadable, 0},
                    FileCase{"odd/libxmp-fairli.mod", ModuleOutcome::played, 0},
                    FileCase{"odd/libxmp-load_mod_no_valid_orders.mod", ModuleOutcome::no_storage, 0},
                    FileCase{"odd/libxmp-load_mod_shift_base_finetune.mod", ModuleOutcome::unreadable, 0},
                    FileCase{"odd/libxmp-mod.sad-song.mod", ModuleOutcome::played, 0},
                    FileCase{"odd/libxmp-play_mod_bad_invloop.mod", ModuleOutcome::played, 1},
                    FileCase{"odd/libxmp-ponylips.mod", ModuleOutcome::played, 0},
                    FileCase{"odd/libxmp-woc92.nru.mod", ModuleOutcome::played, 2},
                    FileCase{"odd/megazeux-soap_bubble.mod", ModuleOutcome::unreadable, 0}),
    [](const testing::TestParamInfo<FileCase>& param) {
      std::string name = std::string(param.param.file).substr(4);  // without "odd/"
      name = name.substr(0, name.size() - 4);                      // without ".mod"
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// Modules built here, each aimed at one boundary of the path.
struct BuiltCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  ModuleOutcome outcome;
  int left_out;
};

// A 4-channel module of one pattern whose cells are all `cell`, with sample 1 of
// `sample_words` words and the given loop, followed by `data_bytes` bytes of sample data.
std::vector<std::uint8_t> one_pattern(std::vector<std::uint8_t> cell, std::uint16_t sample_words,
                                      std::uint16_t loop_start, std::uint16_t loop_length, std::size_t data_bytes,
                                      std::uint8_t song_length = 1) {
  test::ModuleBytes module("M.K.");
  module.song_length(song_length);
  module.sample(0, "s", sample_words, 0x0F, 64, loop_start, loop_length);
  for (int i = 0; i < 64 * 4; ++i) module.append(cell);
  for (std::size_t i = 0; i < data_bytes; ++i) module.append({static_cast<std::uint8_t>(i * 7)});
  return module.bytes();
}

std::vector<std::uint8_t> header_only(const char* tag, std::uint8_t first_order) {
  test::ModuleBytes module(tag);
  module.song_length(1);
  module.order(0, first_order);
  return module.bytes();
}

// Every sample declares 20000 words with a loop beyond it; the file holds 100 bytes of them.
std::vector<std::uint8_t> all_samples_huge() {
  test::ModuleBytes module("8CHN");
  module.song_length(128);
  for (int i = 0; i < 31; ++i) module.sample(i, "big", 20000, static_cast<std::uint8_t>(i), 0xFF, 0xFFFF, 0xFFFF);
  for (int i = 0; i < 64 * 8; ++i) module.append({0x1F, 0xFF, 0xFA, 0xFF});  // sample 31 + 16, period 4095, effect 10
  module.append_zeros(100);
  return module.bytes();
}

// clang-format off
const BuiltCase built_cases[] = {
    {"TooShortForAHeader", std::vector<std::uint8_t>(1083, 0), ModuleOutcome::unreadable, 0},
    {"LowerCaseTag", header_only("m.k.", 0), ModuleOutcome::unreadable, 0},
    {"OrderEntry255", header_only("M.K.", 255), ModuleOutcome::no_storage, 0},
    {"HeaderWithoutPatterns", header_only("FLT8", 0), ModuleOutcome::pattern_read, 0},
    {"NoSampleData", one_pattern({0x01, 0xAC, 0x10, 0x00}, 0, 0, 1, 0), ModuleOutcome::no_load_buffer, 0},
    // Sample numbers above 31 and periods outside 113-856, on every cell.
    {"SampleNumbersAbove31", one_pattern({0xF0, 0x10, 0xF0, 0x00}, 100, 0, 1, 200), ModuleOutcome::played, 0},
    // A loop reaching far beyond its sample.
    {"LoopBeyondTheSample", one_pattern({0x01, 0xAC, 0x10, 0x00}, 50, 40000, 30000, 100), ModuleOutcome::played, 0},
    // Sample offset (9xx) past the end, on every row.
    {"SampleOffsetPastTheEnd", one_pattern({0x01, 0xAC, 0x19, 0xFF}, 16, 0, 1, 32), ModuleOutcome::played, 0},
    // Pattern delay 15 at speed 31: a row longer than the 8-bit tick counter.
    {"RowLongerThan255Ticks", one_pattern({0x01, 0xAC, 0x1E, 0xEF}, 16, 0, 1, 32), ModuleOutcome::played, 0},
    // Song length 0 and 255 with a single pattern.
    {"SongLength0", one_pattern({0x01, 0xAC, 0x1D, 0x64}, 16, 0, 1, 32, 0), ModuleOutcome::played, 0},
    {"SongLength255", one_pattern({0x01, 0xAC, 0x1B, 0x7F}, 16, 0, 1, 32, 255), ModuleOutcome::played, 0},
    // 31 samples of 20000 words: three fit into 256 KB (40008 words each from 0x200004, below
    // 0x220000; the reads are short), the other 28 do not.
    {"AllSamplesHuge", all_samples_huge(), ModuleOutcome::played, 28},
};
// clang-format on

class BuiltModulePath : public testing::TestWithParam<BuiltCase> {};

TEST_P(BuiltModulePath, EndsWhereTheBytesSay) {
  const BuiltCase& c = GetParam();
  const test::TemporaryDirectory directory;
  const std::string path = directory.write("case.mod", c.bytes);
  test::ModuleRunner runner;
  ASSERT_TRUE(runner.ready());
  const ModuleOutcome outcome = runner.run(path.c_str());
  EXPECT_EQ(outcome, c.outcome) << test::outcome_name(outcome);
  EXPECT_EQ(runner.samples_left_out(), c.left_out);
  EXPECT_EQ(pt_pdata, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Boundaries, BuiltModulePath, testing::ValuesIn(built_cases),
                         [](const testing::TestParamInfo<BuiltCase>& param) { return std::string(param.param.name); });

// The control loop after the ticks, with every key it knows and two it does not, twice over,
// on a song of 255 positions that jumps on every row.
TEST(ModulePathKeys, EveryKeyOnASongThatJumpsOnEveryRow) {
  const test::TemporaryDirectory directory;
  const std::string path = directory.write("keys.mod", one_pattern({0x01, 0xAC, 0x1B, 0x7F}, 16, 0, 1, 32, 255));
  std::vector<std::uint8_t> keys;
  for (int round = 0; round < 2; ++round)
    for (std::uint8_t k = 0; k < 23; ++k) keys.push_back(k);
  test::ModuleRunner runner;
  ASSERT_TRUE(runner.ready());
  EXPECT_EQ(runner.run(path.c_str(), 300, 2, keys.data(), keys.size()), ModuleOutcome::played);
  EXPECT_EQ(pt_pdata, nullptr);
}

}  // namespace
