// The sample upload, read back from the bus: the card's sound memory as the transfers fill it
// (SMALW sets the write address, every SMLD word lands at the next one), the rewritten sample
// records, the count of samples left out and the memory-use line.
#include "loader/sample_upload.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "hardware/card_setup.h"
#include "pc/console_grid.h"
#include "pc/memory_blocks_testing.h"
#include "support/fixture_module.h"
#include "support/module_file.h"
#include "support/recording_bus.h"
#include "support/test_board.h"

namespace {

using Memory = std::map<DWORD, WORD>;

// Sound memory as the recorded transfers wrote it.
Memory sound_memory(const test::RecordingBus& recording) {
  Memory memory;
  int pointer = -1;
  DWORD address = 0;
  WORD low = 0;
  for (const test::Recorded& r : recording.transfers()) {
    if (r.kind != pc::Transfer::out16) continue;
    if (r.port == 0xE22) pointer = r.value;
    else if (pointer == 0x36 && r.port == 0xA20) low = r.value;
    else if (pointer == 0x36 && r.port == 0xA22) address = (DWORD{r.value} << 16) | low;
    else if (pointer == 0x3A && r.port == 0xA20) memory[address++] = r.value;
  }
  return memory;
}

WORD word_of(BYTE b) { return static_cast<WORD>(static_cast<std::int8_t>(b) * 128); }

class SampleUpload : public ::testing::Test {
 protected:
  SampleUpload() : module(4, {0}) {
    test::use_card_ports();
    awe32DramSize = 0x100000;
    pc::console_reset();
  }
  ~SampleUpload() override {
    if (file != nullptr) file_close(file);
    memory_fail_after(-1);
  }

  // Header bytes as the reader leaves them: length, loop start and loop end in bytes.
  void declare(int index, DWORD len, DWORD loop_start = 0, DWORD loop_end = 0) {
    sample[index].len = len;
    sample[index].loop_start = loop_start;
    sample[index].loop_end = loop_end;
    sample[index].volume = 64;
  }

  // The module file: 1084 header bytes and one 4-channel pattern, then `data`.
  void write_file(const std::vector<BYTE>& data) {
    std::vector<std::uint8_t> contents(1084 + 1024 + data.size(), 0x55);
    if (!data.empty()) std::memcpy(contents.data() + 1084 + 1024, data.data(), data.size());
    // Each test has a directory of its own: the tests run in parallel processes.
    const std::string path = directory.write("sample_upload_test.mod", contents);
    file = file_open(path.c_str());
    ASSERT_NE(file, nullptr);
  }

  static std::vector<BYTE> bytes(std::size_t count, int seed) {
    std::vector<BYTE> b(count);
    for (std::size_t k = 0; k < count; ++k) b[k] = static_cast<BYTE>(k * 7 + static_cast<std::size_t>(seed) * 31);
    return b;
  }

  test::FixtureModule module;
  test::TemporaryDirectory directory;
  FileStream* file = nullptr;
};

TEST_F(SampleUpload, A10000ByteSampleWithoutALoop) {
  declare(0, 10000, 40, 40);
  const std::vector<BYTE> data = bytes(10000, 1);
  write_file(data);
  test::RecordingBus recording;
  EXPECT_EQ(mod_sampread(file), 0);

  EXPECT_EQ(sample[0].start, 0x200004u);
  EXPECT_EQ(sample[0].len, 10000u);
  EXPECT_EQ(sample[0].loop_start, 0x202714u);
  EXPECT_EQ(sample[0].loop_end, 0x20271Au);
  EXPECT_EQ(sample[0].volume, 64);

  Memory expected;
  expected[0x200004] = 0;
  for (DWORD k = 2; k < 10000; ++k) expected[0x200005 + k - 2] = word_of(data[k]);
  for (DWORD a = 0x202713; a <= 0x20271C; ++a) expected[a] = 0;
  EXPECT_EQ(sound_memory(recording), expected);
  EXPECT_EQ(pc::console_row_text(6), "Dram Used: 19kB");
}

TEST_F(SampleUpload, A40000WordSampleIsUploadedWhole) {
  declare(0, 80000);
  const std::vector<BYTE> data = bytes(80000, 5);
  write_file(data);
  test::RecordingBus recording;
  EXPECT_EQ(mod_sampread(file), 0);
  const Memory memory = sound_memory(recording);
  EXPECT_EQ(memory.size(), 1u + 79998 + 10);
  EXPECT_EQ(memory.at(0x200004 + 79998), word_of(data[79999]));
  EXPECT_EQ(sample[0].loop_start, 0x200004u + 80000);
}

// Row 6 of the console as each transfer sees it.
class ProgressWatch final : public pc::BusListener {
 public:
  ProgressWatch() { pc::system_bus().add_listener(*this); }
  ~ProgressWatch() override { pc::system_bus().remove_listener(*this); }
  void transfer(pc::Transfer, WORD, WORD) override {
    const std::string text = pc::console_row_text(6);
    if (seen.empty() || seen.back() != text) seen.push_back(text);
  }
  std::vector<std::string> seen;
};

TEST_F(SampleUpload, AnEmptySampleStillShowsItsNumber) {
  declare(0, 4);
  write_file(bytes(4, 1));
  ProgressWatch watch;
  mod_sampread(file);
  // Samples 1 to 30 are empty; the last one's line is there when write mode closes.
  EXPECT_EQ(watch.seen, (std::vector<std::string>{"", "Uploading sample: 0", "Uploading sample: 30"}));
  EXPECT_EQ(pc::console_row_text(6), "Dram Used: 0kB");
}

TEST_F(SampleUpload, LoopPointsOfLoopedSamples) {
  declare(0, 10000, 200, 298);  // loop from word 100, 50 words
  declare(1, 1000, 0, 98);      // loop from word 0
  write_file(bytes(11000, 1));
  EXPECT_EQ(mod_sampread(file), 0);
  EXPECT_EQ(sample[0].loop_start, sample[0].start + 194);
  EXPECT_EQ(sample[0].loop_end, sample[0].start + 294);
  EXPECT_EQ(sample[1].start, 0x20271Cu);
  EXPECT_EQ(sample[1].loop_start, sample[1].start - 6);
  EXPECT_EQ(sample[1].loop_end, sample[1].start + 94);
}

TEST_F(SampleUpload, SamplesThatDoNotFitAreLeftOutAndALaterOneStillFits) {
  awe32DramSize = 0x3000;
  declare(0, 4000);
  declare(1, 2);      // read, not uploaded
  declare(2, 10000);  // too big for what is left
  declare(3, 3000);
  const std::vector<BYTE> first = bytes(4000, 1), tiny = bytes(2, 2), big = bytes(10000, 3), last = bytes(3000, 4);
  std::vector<BYTE> data;
  for (const auto* part : {&first, &tiny, &big, &last}) data.insert(data.end(), part->begin(), part->end());
  write_file(data);
  test::RecordingBus recording;
  EXPECT_EQ(mod_sampread(file), 1);

  EXPECT_EQ(sample[1].len, 0u);
  EXPECT_EQ(sample[1].start, 0u);
  EXPECT_EQ(sample[1].volume, 0);
  EXPECT_EQ(sample[2].len, 0u);
  EXPECT_EQ(sample[2].loop_end, 0u);
  EXPECT_EQ(sample[3].start, 0x200004u + 4008);
  const Memory memory = sound_memory(recording);
  for (DWORD k = 2; k < 3000; ++k) ASSERT_EQ(memory.at(sample[3].start + k - 1), word_of(last[k])) << k;
  EXPECT_EQ(memory.rbegin()->first, sample[3].start + 3008);
}

TEST_F(SampleUpload, WithFewerThan10FreeWordsEveryLaterSampleIsLeftOutEvenAnEmptyOne) {
  awe32DramSize = 4 + 4008 + 9;
  declare(0, 4000);
  write_file(bytes(4000, 1));
  EXPECT_EQ(mod_sampread(file), 30);
  EXPECT_EQ(sample[0].start, 0x200004u);
}

TEST_F(SampleUpload, WordsTheFileDoesNotHoldAreSilence) {
  declare(0, 4000);
  const std::vector<BYTE> data = bytes(1000, 1);
  write_file(data);
  test::RecordingBus recording;
  EXPECT_EQ(mod_sampread(file), 0);
  const Memory memory = sound_memory(recording);
  EXPECT_EQ(memory.at(0x200004 + 998), word_of(data[999]));
  for (DWORD a = 0x200004 + 999; a <= 0x200004 + 4008; ++a) ASSERT_EQ(memory.at(a), 0) << a;
}

TEST_F(SampleUpload, ARefusedBufferReturns32BeforeAnyTransfer) {
  declare(0, 4000);
  write_file(bytes(4000, 1));
  memory_fail_after(0);
  test::RecordingBus recording;
  EXPECT_EQ(mod_sampread(file), 32);
  EXPECT_TRUE(recording.lines().empty());
  EXPECT_EQ(sample[0].len, 4000u);
}

TEST_F(SampleUpload, AllSamplesEmptyIsARefusedBuffer) {
  write_file({});
  EXPECT_EQ(mod_sampread(file), 32);
}

TEST_F(SampleUpload, WriteModeOpensOnAllVoicesThenTheStreamStarts) {
  declare(0, 4);
  write_file(bytes(4, 1));
  test::RecordingBus recording;
  mod_sampread(file);
  const std::vector<std::string> lines = recording.lines();
  const std::vector<std::string> voice0 = {
      "out16 0e22 00a0", "out16 0a20 0080",                     // DCYSUSV
      "out16 0e22 0060", "out16 0620 0000", "out16 0622 0000",  // VTFT
      "out16 0e22 0040", "out16 0620 0000", "out16 0622 0000",  // CVCF
      "out16 0e22 00c0", "out16 0620 0000", "out16 0622 0000",  // PSST
      "out16 0e22 00e0", "out16 0620 0000", "out16 0622 0000",  // CSL
      "out16 0e22 0020", "out16 0620 0000", "out16 0622 4000",  // PTRX
      "out16 0e22 0000", "out16 0620 0000", "out16 0622 4000",  // CPF
      "out16 0e22 0000", "out16 0a20 0000", "out16 0a22 0600"};  // CCCA
  ASSERT_GT(lines.size(), 32 * voice0.size() + 5);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(voice0.size())), voice0);
  EXPECT_EQ(lines[22 * 23 + 1], "out16 0a20 0080");  // voice 22's DCYSUSV
  const std::vector<std::string> stream = {
      "out16 0e22 0036", "out16 0a20 0004", "out16 0a22 0020",  // SMALW
      "out16 0e22 003a", "out16 0a20 0000",                     // the silent word at 0x200004
      test::trace_line(pc::Transfer::out16, 0xA20, word_of(bytes(4, 1)[2])),
      test::trace_line(pc::Transfer::out16, 0xA20, word_of(bytes(4, 1)[3]))};
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 32 * 23, lines.begin() + 32 * 23 + 7), stream);
  // After the ten silent words, write mode closes voice by voice: CCCA, then DCYSUSV.
  const std::size_t close = 32 * 23 + 7 + 10;
  EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(close), lines.begin() + static_cast<long>(close) + 5),
            (std::vector<std::string>{"out16 0e22 0000", "out16 0a20 0000", "out16 0a22 0000",
                                      "out16 0e22 00a0", "out16 0a20 807f"}));
}

// On the emulated chip: the words are in its sound memory, read back through its own
// streaming registers with a voice set to serve the read stream.
TEST_F(SampleUpload, TheChipHoldsTheUploadedWords) {
  test::Board board(emu::ChipOptions{0x620, false, 0x40000});
  awe32DramSize = 0x40000;
  declare(0, 100, 20, 58);
  const std::vector<BYTE> data = bytes(100, 6);
  write_file(data);
  EXPECT_EQ(mod_sampread(file), 0);

  board.write32(0x00, board.ports().data1, 0x04000000);  // CCCA of voice 0: read stream
  std::vector<WORD> expected = {0};
  for (std::size_t k = 2; k < 100; ++k) expected.push_back(word_of(data[k]));
  expected.resize(expected.size() + 10, 0);
  std::vector<WORD> read;
  for (DWORD a = 0x200004; a < 0x200004 + expected.size(); ++a) read.push_back(board.sound_word(a));
  EXPECT_EQ(read, expected);
  EXPECT_EQ(sample[0].loop_start, 0x200004u + 14);
  EXPECT_EQ(sample[0].loop_end, 0x200004u + 54);
}

}  // namespace
