// What a voice plays from the uploaded samples: the module's file goes through the reader and
// the upload into the emulated chip, and a voice set to a sample record's addresses is heard.
// At pitch 0x4000 (one word a frame) and 0x8000 (two) the chip's interpolator sits on whole
// words, so every frame is one word of sound memory, the word b * 128 of a sample byte b heard
// as b * 32 on the left.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "hardware/card_setup.h"
#include "loader/module_reader.h"
#include "loader/sample_upload.h"
#include "loader/song.h"
#include "pc/console_grid.h"
#include "support/module_builder.h"
#include "support/test_board.h"

namespace {

constexpr WORD data0 = test::standard620.data0, data1 = test::standard620.data1;

struct Header {
  std::uint16_t len, loop_start, loop_len;  // words, as the file holds them
};

class SampleSound : public ::testing::Test {
 protected:
  SampleSound() : board(emu::ChipOptions{0x620, false, 0x40000}) {
    test::use_card_ports();
    awe32DramSize = 0x40000;
    pc::console_reset();
  }

  // A module whose samples 1, 2, ... have these headers and bytes, read and uploaded.
  void upload(const std::vector<Header>& headers, const std::vector<std::vector<BYTE>>& data) {
    test::ModuleBytes file_bytes;
    for (std::size_t i = 0; i < headers.size(); ++i)
      file_bytes.sample(static_cast<int>(i), "", headers[i].len, 0, 64, headers[i].loop_start, headers[i].loop_len);
    file_bytes.append_zeros(1024);  // one pattern
    for (const auto& bytes : data) file_bytes.append(bytes);
    FileStream* file = file_open(directory.write("sound.mod", file_bytes.bytes()).c_str());
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(mod_headread(file), 0);
    ASSERT_EQ(mod_sampread(file), 0);
    file_close(file);
  }

  // The left channel of `frames` frames of voice 0 playing sample `number` (from 1) at pitch
  // `cp`, full volume, envelope off, panned left. The writes go to the chip directly, so no
  // frame passes before the first one heard.
  std::vector<int> hear(int number, WORD cp, std::uint32_t frames) {
    const SAMPLE& s = sample[number - 1];
    chip.write(0x3F, data1, 0x0004);  // HWCF3: audio on
    chip.write(0xA0, data1, 0x0080);
    chip.write32(0xC0, data0, 0xFF000000u | s.loop_start);
    chip.write32(0xE0, data0, s.loop_end);
    chip.write32(0x20, data0, DWORD{cp} << 16);
    chip.write32(0x00, data0, DWORD{cp} << 16);
    chip.write32(0x60, data0, 0xFFFFFFFF);
    chip.write32(0x40, data0, 0xFFFFFFFF);
    chip.write32(0x00, data1, s.start);
    std::vector<std::int16_t> stereo(2 * frames);
    board.chip().render(stereo.data(), frames);
    std::vector<int> left;
    for (std::uint32_t i = 0; i < frames; ++i) left.push_back(stereo[2 * i] / 32);
    return left;
  }

  test::Board board;
  test::ChipRegisters<test::DeviceTransfers> chip{{&board.chip()}, test::standard620};
  test::TemporaryDirectory directory;
  test::FixtureModule module{4, {0}};
};

// Bytes 1, 2, ... 16 (8 words) between two loud neighbours: sample 1 a one-shot of -100s, sample
// 3 a loop of -100s over its whole length. A frame heard outside sample 2 is -100 (or 0 when
// it is one of the silent words between samples).
TEST_F(SampleSound, AVoiceHearsTheWholeSampleAndExactlyItsLoop) {
  struct Case {
    const char* what;
    Header header;
    WORD cp;
    std::vector<int> heard;  // the bytes, frame by frame
  };
  // clang-format off
  const Case cases[] = {
      {"loop length 0: the sample once, then silence", {8, 0, 0}, 0x4000,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"loop length 1: no loop", {8, 2, 1}, 0x4000,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"a loop from the end: no loop", {8, 8, 2}, 0x4000,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"a loop from word 0 over the whole sample", {8, 0, 8}, 0x4000,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"a loop of 2 words from word 4", {8, 4, 2}, 0x4000,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 9, 10, 11, 12, 9, 10, 11, 12, 9, 10, 11, 12}},
      {"a loop past the end ends with the sample", {8, 6, 4}, 0x4000,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 13, 14, 15, 16, 13, 14, 15, 16}},
      {"two words a frame, loop from word 0", {8, 0, 8}, 0x8000,
       {1, 3, 5, 7, 9, 11, 13, 15, 1, 3, 5, 7, 9, 11, 13, 15, 1, 3}},
      {"two words a frame, no loop", {8, 0, 0}, 0x8000,
       {1, 3, 5, 7, 9, 11, 13, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  // clang-format on
  for (const Case& c : cases) {
    std::vector<BYTE> middle;
    for (int k = 1; k <= 16; ++k) middle.push_back(static_cast<BYTE>(k));
    const std::vector<BYTE> loud(16, static_cast<BYTE>(-100));
    upload({{8, 0, 0}, c.header, {8, 0, 8}}, {loud, middle, loud});
    // Long enough for the voice to go round a no-loop's silent loop many times.
    std::vector<int> heard = hear(2, c.cp, 2000);
    if (c.heard.back() == 0) {
      for (std::size_t i = c.heard.size(); i < heard.size(); ++i) ASSERT_EQ(heard[i], 0) << c.what << " frame " << i;
    }
    heard.resize(c.heard.size());
    EXPECT_EQ(heard, c.heard) << c.what;
  }
}

// A chip-tune waveform: one cycle of 32 words (64 points) looped from word 0 is heard as that
// cycle, point for point, again and again: 64 frames a cycle, 689.0625 Hz at one point a frame.
// Before it lies a one-shot sample whose bytes are all 100.
TEST_F(SampleSound, ALoopFromWord0OfA32WordCycleIsExactlyThatCycle) {
  std::vector<BYTE> cycle;
  for (int k = 0; k < 64; ++k)
    cycle.push_back(static_cast<BYTE>(static_cast<int>(std::lround(90 * std::sin(2 * M_PI * (k + 0.5) / 64)))));
  upload({{20, 0, 0}, {32, 0, 32}}, {std::vector<BYTE>(40, 100), cycle});
  const std::vector<int> heard = hear(2, 0x4000, 64 * 20);
  for (std::size_t i = 0; i < heard.size(); ++i)
    ASSERT_EQ(heard[i], static_cast<std::int8_t>(cycle[i % 64])) << "frame " << i;
}

}  // namespace
