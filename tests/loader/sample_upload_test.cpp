// The sample upload, read back from the bus: the card's sound memory as the transfers fill it
// (SMALW sets the write address, every SMLD word lands at the next one), the rewritten sample
// records, the count of samples left out and the memory-use line.
#include "loader/sample_upload.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "hardware/card_setup.h"
#include "loader/module_reader.h"
#include "pc/console_grid.h"
#include "pc/memory_blocks_testing.h"
#include "support/module_builder.h"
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
    if (r.port == 0xE22)
      pointer = r.value;
    else if (pointer == 0x36 && r.port == 0xA20)
      low = r.value;
    else if (pointer == 0x36 && r.port == 0xA22)
      address = (DWORD{r.value} << 16) | low;
    else if (pointer == 0x3A && r.port == 0xA20)
      memory[address++] = r.value;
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

  // The module file: the header (the records above stand for it) and one 4-channel pattern of
  // bytes 0x55, which no upload may take for sample data, then `data`.
  void write_file(const std::vector<BYTE>& data) {
    test::ModuleBytes contents;
    contents.append(std::vector<std::uint8_t>(1024, 0x55));
    contents.append(data);
    // Each test has a directory of its own: the tests run in parallel processes.
    const std::string path = directory.write("sample_upload_test.mod", contents.bytes());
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
  EXPECT_EQ(sample[0].loop_start, 0x202715u);
  EXPECT_EQ(sample[0].loop_end, 0x20271Bu);
  EXPECT_EQ(sample[0].volume, 64);

  Memory expected;
  expected[0x200004] = 0;
  for (DWORD k = 0; k < 10000; ++k) expected[0x200005 + k] = word_of(data[k]);
  for (DWORD a = 0x202715; a <= 0x20271E; ++a) expected[a] = 0;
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
  EXPECT_EQ(memory.size(), 1u + 80000 + 10);
  EXPECT_EQ(memory.at(0x200005), word_of(data[0]));
  EXPECT_EQ(memory.at(0x200004 + 80000), word_of(data[79999]));
  EXPECT_EQ(sample[0].loop_start, 0x200004u + 80001);
}

// From the file's sample header to the sound-memory addresses and the words: sample 1 as the
// case gives it, then sample 2, 2 words without a loop, whose start shows where the first one
// ended. The header's counts are words; byte k of a sample lands at start + 1 + k, the chip
// plays PSST + 1 to CSL of a loop, and the 8 words after CSL hold the loop's first 8 again
// (round again for a shorter loop): over the sample's own words or the silence after it.
TEST_F(SampleUpload, FromTheHeaderToTheAddressesAndTheWords) {
  struct Case {
    const char* what;
    std::uint16_t len, loop_start, loop_len;        // words, as the file holds them
    DWORD start, loop_start_at, loop_end_at, next;  // the addresses after the upload
    std::vector<std::size_t> copies;                // the bytes whose words follow CSL
  };
  const std::vector<std::size_t> none;
  // clang-format off
  const Case cases[] = {
      {"10,000 bytes without a loop", 5000, 0, 1, 0x200004, 0x202715, 0x20271B, 0x20271E, none},
      {"a loop from word 100 of 50 words", 5000, 100, 50, 0x200004, 0x200004 + 200, 0x200004 + 300, 0x20271E,
       {200, 201, 202, 203, 204, 205, 206, 207}},
      {"a loop from word 0", 5000, 0, 32, 0x200004, 0x200004, 0x200004 + 64, 0x20271E, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"loop start 4 words, length 0: no loop", 5000, 4, 0, 0x200004, 0x202715, 0x20271B, 0x20271E, none},
      {"loop length 1: no loop", 5000, 4, 1, 0x200004, 0x202715, 0x20271B, 0x20271E, none},
      {"a loop past the end ends with the sample", 5000, 4990, 20, 0x200004, 0x200004 + 9980, 0x202714, 0x20271E,
       {9980, 9981, 9982, 9983, 9984, 9985, 9986, 9987}},
      {"a loop from the end: no loop", 5000, 5000, 8, 0x200004, 0x202715, 0x20271B, 0x20271E, none},
      {"2 words looped whole", 2, 0, 2, 0x200004, 0x200004, 0x200008, 0x200012, {0, 1, 2, 3, 0, 1, 2, 3}},
      {"3 words looped at the end", 8, 5, 3, 0x200004, 0x200004 + 10, 0x200004 + 16, 0x20001E,
       {10, 11, 12, 13, 14, 15, 10, 11}},
      {"a loop 3 words before the end", 8, 0, 5, 0x200004, 0x200004, 0x200004 + 10, 0x20001E, {0, 1, 2, 3, 4, 5, 6, 7}},
  };
  // clang-format on
  for (const Case& c : cases) {
    const std::vector<BYTE> data = bytes(2u * c.len, 3);
    test::ModuleBytes header;
    header.sample(0, "", c.len, 0, 64, c.loop_start, c.loop_len);
    header.sample(1, "", 2, 0, 64, 0, 1);
    header.append_zeros(1024);  // one pattern, then the samples' bytes
    header.append(data);
    header.append({9, 8, 7, 6});
    const std::string path = directory.write("layout.mod", header.bytes());
    FileStream* layout = file_open(path.c_str());
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(mod_headread(layout), 0) << c.what;
    test::RecordingBus recording;
    EXPECT_EQ(mod_sampread(layout), 0) << c.what;
    file_close(layout);
    EXPECT_EQ(sample[0].start, c.start) << c.what;
    EXPECT_EQ(sample[0].loop_start, c.loop_start_at) << c.what;
    EXPECT_EQ(sample[0].loop_end, c.loop_end_at) << c.what;
    EXPECT_EQ(sample[1].start, c.next) << c.what;

    Memory expected;
    expected[0x200004] = 0;
    const auto len = static_cast<DWORD>(data.size());
    for (DWORD k = 0; k < len; ++k) expected[c.start + 1 + k] = word_of(data[k]);
    for (DWORD k = 1; k <= 10; ++k) expected[c.start + len + k] = 0;
    for (DWORD j = 0; j < c.copies.size(); ++j) expected[c.loop_end_at + 1 + j] = word_of(data[c.copies[j]]);
    for (DWORD k = 0; k < 4; ++k) expected[c.next + 1 + k] = word_of(static_cast<BYTE>(9 - k));
    for (DWORD k = 5; k <= 14; ++k) expected[c.next + k] = 0;
    EXPECT_EQ(sound_memory(recording), expected) << c.what;
  }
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
  EXPECT_EQ(sample[0].loop_start, sample[0].start + 200);
  EXPECT_EQ(sample[0].loop_end, sample[0].start + 300);
  EXPECT_EQ(sample[1].start, 0x20271Eu);
  EXPECT_EQ(sample[1].loop_start, sample[1].start);
  EXPECT_EQ(sample[1].loop_end, sample[1].start + 100);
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
  EXPECT_EQ(sample[3].start, 0x200004u + 4010);
  const Memory memory = sound_memory(recording);
  for (DWORD k = 0; k < 3000; ++k) ASSERT_EQ(memory.at(sample[3].start + 1 + k), word_of(last[k])) << k;
  EXPECT_EQ(memory.rbegin()->first, sample[3].start + 3010);
}

TEST_F(SampleUpload, WithFewerThan10FreeWordsEveryLaterSampleIsLeftOutEvenAnEmptyOne) {
  awe32DramSize = 4 + 4010 + 9;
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
  EXPECT_EQ(memory.at(0x200004 + 1000), word_of(data[999]));
  for (DWORD a = 0x200004 + 1001; a <= 0x200004 + 4010; ++a) ASSERT_EQ(memory.at(a), 0) << a;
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
  const std::vector<std::string> voice0 = {"out16 0e22 00a0", "out16 0a20 0080",                      // DCYSUSV
                                           "out16 0e22 0060", "out16 0620 0000", "out16 0622 0000",   // VTFT
                                           "out16 0e22 0040", "out16 0620 0000", "out16 0622 0000",   // CVCF
                                           "out16 0e22 00c0", "out16 0620 0000", "out16 0622 0000",   // PSST
                                           "out16 0e22 00e0", "out16 0620 0000", "out16 0622 0000",   // CSL
                                           "out16 0e22 0020", "out16 0620 0000", "out16 0622 4000",   // PTRX
                                           "out16 0e22 0000", "out16 0620 0000", "out16 0622 4000",   // CPF
                                           "out16 0e22 0000", "out16 0a20 0000", "out16 0a22 0600"};  // CCCA
  ASSERT_GT(lines.size(), 32 * voice0.size() + 5);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(voice0.size())), voice0);
  EXPECT_EQ(lines[22 * 23 + 1], "out16 0a20 0080");  // voice 22's DCYSUSV
  const std::vector<std::string> stream = {"out16 0e22 0036",
                                           "out16 0a20 0004",
                                           "out16 0a22 0020",  // SMALW
                                           "out16 0e22 003a",
                                           "out16 0a20 0000",  // the silent word at 0x200004
                                           test::trace_line(pc::Transfer::out16, 0xA20, word_of(bytes(4, 1)[0])),
                                           test::trace_line(pc::Transfer::out16, 0xA20, word_of(bytes(4, 1)[1])),
                                           test::trace_line(pc::Transfer::out16, 0xA20, word_of(bytes(4, 1)[2])),
                                           test::trace_line(pc::Transfer::out16, 0xA20, word_of(bytes(4, 1)[3]))};
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 32 * 23, lines.begin() + 32 * 23 + 9), stream);
  // After the ten silent words, write mode closes voice by voice: CCCA, then DCYSUSV.
  const std::size_t close = 32 * 23 + 9 + 10;
  EXPECT_EQ(
      std::vector<std::string>(lines.begin() + static_cast<long>(close), lines.begin() + static_cast<long>(close) + 5),
      (std::vector<std::string>{"out16 0e22 0000", "out16 0a20 0000", "out16 0a22 0000", "out16 0e22 00a0",
                                "out16 0a20 807f"}));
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
  for (std::size_t k = 0; k < 100; ++k) expected.push_back(word_of(data[k]));
  expected.resize(expected.size() + 10, 0);
  // The loop is bytes 20 to 59; its first 8 follow it, over bytes 60 to 67.
  for (std::size_t j = 0; j < 8; ++j) expected[61 + j] = word_of(data[20 + j]);
  std::vector<WORD> read;
  for (DWORD a = 0x200004; a < 0x200004 + expected.size(); ++a) read.push_back(board.sound_word(a));
  EXPECT_EQ(read, expected);
  EXPECT_EQ(sample[0].loop_start, 0x200004u + 20);
  EXPECT_EQ(sample[0].loop_end, 0x200004u + 60);
}

}  // namespace
