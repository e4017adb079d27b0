// What a voice plays from the uploaded samples: the module's file goes through the reader and
// the upload into the emulated chip, and a voice set to a sample record's addresses is heard.
// At pitch 0x4000 (one word a frame) and 0x8000 (two) the chip's interpolator sits on whole
// words, where its cubic B-spline makes a frame heard at word a of (w[a - 1] + 4 w[a] +
// w[a + 1]) / 6; the word b * 128 of a sample byte b is heard as b * 32 on the left, so a frame
// there is heard as b[a - 1] + 4 b[a] + b[a + 1] sixths of a byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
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

// How a voice plays a sample: pitch, pan and the two sends.
struct Voicing {
  WORD cp = 0x4000;
  BYTE pan = 0xFF, chorus = 0, reverb = 0;
};

// The numbers a to b.
std::vector<int> run(int a, int b) {
  std::vector<int> numbers;
  for (int k = a; k <= b; ++k) numbers.push_back(k);
  return numbers;
}
std::vector<int> join(const std::vector<std::vector<int>>& parts) {
  std::vector<int> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<BYTE> join_bytes(std::vector<BYTE> first, const std::vector<BYTE>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// The frames' left or right side.
std::vector<double> side(const std::vector<std::int16_t>& stereo, int which, std::size_t from = 0) {
  std::vector<double> out;
  for (std::size_t i = 2 * from + static_cast<std::size_t>(which); i < stereo.size(); i += 2) out.push_back(stereo[i]);
  return out;
}

double energy(const std::vector<double>& x) {
  double e = 0;
  for (const double v : x) e += v * v;
  return e;
}

// The energy of a - b against that of b, in dB.
double difference_db(const std::vector<double>& a, const std::vector<double>& b) {
  double apart = 0;
  for (std::size_t i = 0; i < a.size(); ++i) apart += (a[i] - b[i]) * (a[i] - b[i]);
  return 10 * std::log10(apart / energy(b));
}

// `cycles` cycles of a 16-point sine as sample bytes.
std::vector<BYTE> sine_cycles(int cycles) {
  std::vector<BYTE> bytes;
  for (int k = 0; k < 16 * cycles; ++k)
    bytes.push_back(static_cast<BYTE>(static_cast<int>(std::lround(100 * std::sin(2 * M_PI * (k + 0.5) / 16)))));
  return bytes;
}

std::vector<BYTE> noise(std::size_t count, std::uint32_t seed, int amplitude) {
  std::vector<BYTE> bytes;
  for (std::size_t k = 0; k < count; ++k) {
    seed = seed * 1664525U + 1013904223U;
    bytes.push_back(static_cast<BYTE>(static_cast<int>(seed >> 24) % (2 * amplitude + 1) - amplitude));
  }
  return bytes;
}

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

  // Voice `ch` plays sample `number` (from 1) at full volume, envelope off. The writes go to
  // the chip directly, so no frame passes before the first one heard.
  void start(WORD ch, int number, const Voicing& v = {}) {
    const SAMPLE& s = sample[number - 1];
    chip.write(0x3F, data1, 0x0004);  // HWCF3: audio on
    chip.write(static_cast<WORD>(0xA0 + ch), data1, 0x0080);
    chip.write32(static_cast<WORD>(0xC0 + ch), data0, DWORD{v.pan} << 24 | s.loop_start);
    chip.write32(static_cast<WORD>(0xE0 + ch), data0, DWORD{v.chorus} << 24 | s.loop_end);
    chip.write32(static_cast<WORD>(0x20 + ch), data0, DWORD{v.cp} << 16 | DWORD{v.reverb} << 8);
    chip.write32(static_cast<WORD>(0x00 + ch), data0, DWORD{v.cp} << 16);
    chip.write32(static_cast<WORD>(0x60 + ch), data0, 0xFFFFFFFF);
    chip.write32(static_cast<WORD>(0x40 + ch), data0, 0xFFFFFFFF);
    chip.write32(ch, data1, s.start);
  }

  std::vector<std::int16_t> render(std::uint32_t frames) {
    std::vector<std::int16_t> stereo(2 * frames);
    board.chip().render(stereo.data(), frames);
    return stereo;
  }

  // The left channel of `frames` frames of voice 0 playing sample `number` at pitch `cp`,
  // panned left, in sixths of a sample byte.
  std::vector<int> hear(int number, WORD cp, std::uint32_t frames) {
    start(0, number, {cp});
    std::vector<int> sixths;
    for (const double v : side(render(frames), 0)) sixths.push_back(static_cast<int>(std::lround(v * 6 / 32)));
    return sixths;
  }

  // The sample bytes in sound memory from `first` on, as the chip's read stream gives them.
  std::vector<int> stored(DWORD first, int count) {
    std::vector<int> bytes;
    for (const WORD w : board.sound_words(first, count, 5)) bytes.push_back(static_cast<std::int16_t>(w) / 128);
    return bytes;
  }

  // Words `first` to `first` + `count` - 1 rewritten as zeros through voice 2's write stream.
  void clear(DWORD first, int count) {
    chip.write32(0x02, data1, 0x06000000);
    chip.write32(0x36, data1, first);
    for (int k = 0; k < count; ++k) chip.write(0x3A, data1, 0);
    chip.write32(0x02, data1, 0);
  }

  test::Board board;
  test::ChipRegisters<test::DeviceTransfers> chip{{&board.chip()}, test::standard620};
  test::TemporaryDirectory directory;
  test::FixtureModule module{4, {0}};
};

// Bytes 1, 2, ... 16 (8 words) between two loud neighbours: sample 1 a one-shot of -100s, sample
// 3 a loop of -100s over its whole length. Where the voice goes is given by the word heard at
// each frame, counted from sample 2's start S (its data at 1 to 16, then 10 silent words at 17
// to 26, the loop's copies among them); each frame is heard with the words stored on either
// side of that one (at 0, the last silent word after sample 1).
TEST_F(SampleSound, AVoiceHearsTheWholeSampleAndExactlyItsLoop) {
  struct Case {
    const char* what;
    Header header;
    WORD cp;
    std::vector<int> heard;  // the words heard, frame by frame, counted from S
    bool then_silence;
  };
  // A one-shot sample's loop is words 18 to 23, in the silence.
  const std::vector<int> once = join({run(1, 23), run(18, 22)});
  const Case cases[] = {
      {"loop length 0: the sample once, then silence", {8, 0, 0}, 0x4000, once, true},
      {"loop length 1: no loop", {8, 2, 1}, 0x4000, once, true},
      {"a loop from the end: no loop", {8, 8, 2}, 0x4000, once, true},
      {"a loop from word 0 over the whole sample", {8, 0, 8}, 0x4000, join({run(1, 16), run(1, 12)}), false},
      {"a loop of 2 words from word 4",
       {8, 4, 2},
       0x4000,
       join({run(1, 12), run(9, 12), run(9, 12), run(9, 12)}),
       false},
      {"a loop past the end ends with the sample",
       {8, 6, 4},
       0x4000,
       join({run(1, 16), run(13, 16), run(13, 16)}),
       false},
      {"two words a frame, loop from word 0",
       {8, 0, 8},
       0x8000,
       {1, 3, 5, 7, 9, 11, 13, 15, 1, 3, 5, 7, 9, 11, 13, 15, 1, 3},
       false},
      {"two words a frame, no loop",
       {8, 0, 0},
       0x8000,
       {1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 19, 21, 23, 19, 21, 23, 19, 21},
       true},
  };
  for (const Case& c : cases) {
    board.chip().power();
    std::vector<BYTE> middle;
    for (int k = 1; k <= 16; ++k) middle.push_back(static_cast<BYTE>(k));
    const std::vector<BYTE> loud(16, static_cast<BYTE>(-100));
    upload({{8, 0, 0}, c.header, {8, 0, 8}}, {loud, middle, loud});
    const std::vector<int> bytes = stored(sample[1].start, 28);  // words S to S + 27
    std::vector<int> expected;
    for (const int a : c.heard) expected.push_back(bytes[a - 1] + 4 * bytes[a] + bytes[a + 1]);
    // Long enough for the voice to go round a no-loop's silent loop many times.
    std::vector<int> heard = hear(2, c.cp, 2000);
    if (c.then_silence) {
      for (std::size_t i = expected.size(); i < heard.size(); ++i) ASSERT_EQ(heard[i], 0) << c.what << " frame " << i;
    }
    heard.resize(expected.size());
    EXPECT_EQ(heard, expected) << c.what;
  }
}

// A chip-tune waveform: one cycle of 32 words (64 points) looped from word 0 is heard as that
// cycle, again and again: 64 frames a cycle, 689.0625 Hz at one point a frame. After its last
// point the interpolator reads the copy of its first; at its first point, the word before the
// loop, which is the silent word after the sample before it (a one-shot whose bytes are all 100).
TEST_F(SampleSound, ALoopFromWord0OfA32WordCycleIsThatCycleAgainAndAgain) {
  std::vector<int> cycle;
  std::vector<BYTE> bytes;
  for (int k = 0; k < 64; ++k) {
    cycle.push_back(static_cast<int>(std::lround(90 * std::sin(2 * M_PI * (k + 0.5) / 64))));
    bytes.push_back(static_cast<BYTE>(cycle.back()));
  }
  upload({{20, 0, 0}, {32, 0, 32}}, {std::vector<BYTE>(40, 100), bytes});
  const std::vector<int> heard = hear(2, 0x4000, 64 * 20);
  for (std::size_t i = 0; i < heard.size(); ++i) {
    const std::size_t k = i % 64;
    const int before = k == 0 ? 0 : cycle[k - 1];
    ASSERT_EQ(heard[i], before + 4 * cycle[k] + cycle[(k + 1) % 64]) << "frame " << i;
  }
}

// A tone looped over its last cycle, where the sample ends, or over a cycle followed by loud
// noise, plays exactly as a long run of the same cycles, at a pitch that puts the loop's end at
// another fraction of a word on every pass: left the looped voice, right the run. The words the
// interpolator reads past the loop's end are the copies of its first; the word before its start
// is the cycle's last. With the silence the upload would leave there without the copies, the
// seam is heard.
TEST_F(SampleSound, AToneLoopedAtItsEndOrBeforeNoisePlaysAsAnUnbrokenRunOfItsCycles) {
  const Voicing left{0x5A3B, 0xFF}, right{0x5A3B, 0x00};
  upload({{32, 24, 8}, {56, 16, 8}, {2400, 0, 0}},
         {sine_cycles(4), join_bytes(sine_cycles(3), noise(64, 7, 127)), sine_cycles(300)});
  const DWORD end_loop = sample[0].loop_end;
  for (const int looped : {1, 2}) {
    start(0, looped, left);
    start(1, 3, right);
    const std::vector<std::int16_t> stereo = render(3000);
    EXPECT_LT(difference_db(side(stereo, 0), side(stereo, 1)), -80.0) << "sample " << looped;
  }
  // Without the copies after the first one's loop: its seam error.
  clear(end_loop + 1, 8);
  start(0, 1, left);
  start(1, 3, right);
  const std::vector<std::int16_t> stereo = render(3000);
  const double seam = difference_db(side(stereo, 0), side(stereo, 1));
  RecordProperty("seam_error_without_copies_db", std::to_string(seam));
  EXPECT_GT(seam, -40.0);
}

// The interpolator smooths: a single full-scale word in a silent loop of 32 words, played a word
// a frame, peaks at 4/6 of a loop of that word alone.
TEST_F(SampleSound, ASingleFullScaleWordInASilentLoopPeaksAtTwoThirdsOfAConstantLoop) {
  std::vector<BYTE> impulse(32, 0);
  impulse[16] = 127;
  upload({{16, 0, 16}, {16, 0, 16}}, {impulse, std::vector<BYTE>(32, 127)});
  auto peak = [&](int number) {
    start(0, number);
    double p = 0;
    for (const double v : side(render(2000), 0)) p = std::max(p, std::fabs(v));
    return p;
  };
  EXPECT_NEAR(peak(1) / peak(2), 2.0 / 3.0, 0.02);
}

// The sends are taken before the pan: a voice panned hard left feeds the chorus and the reverb
// whole, and their returns sound on both sides alike. A noise loop (a tone would meet each
// side's resonances differently) at send 127 of 255, on a card the program's initialisation
// has set up; what the send adds is the sound with it less the sound without it.
TEST_F(SampleSound, AHardLeftVoiceSendsToTheEffectsWholeAndTheirReturnsSoundOnBothSides) {
  auto with_sends = [&](BYTE chorus, BYTE reverb) {
    board.chip().power();
    EXPECT_EQ(awe32Detect(0x620), 0);
    EXPECT_EQ(awe32InitHardware(), 0);
    upload({{4096, 0, 4096}}, {noise(8192, 99, 100)});
    start(0, 1, {0x4000, 0xFF, chorus, reverb});
    return render(3 * 44100);
  };
  const std::vector<std::int16_t> dry = with_sends(0, 0);
  EXPECT_EQ(energy(side(dry, 1)), 0.0);
  for (const bool chorus : {true, false}) {
    const std::vector<std::int16_t> wet = with_sends(chorus ? 127 : 0, chorus ? 0 : 127);
    // From the second second on, when the reverb's tail has built up.
    const std::vector<double> left = side(wet, 0, 44100), dry_left = side(dry, 0, 44100);
    std::vector<double> added_left;
    for (std::size_t i = 0; i < left.size(); ++i) added_left.push_back(left[i] - dry_left[i]);
    const double left_energy = energy(added_left), right_energy = energy(side(wet, 1, 44100));
    EXPECT_GT(right_energy, 0.0) << (chorus ? "chorus" : "reverb");
    EXPECT_NEAR(10 * std::log10(left_energy / right_energy), 0.0, 1.0) << (chorus ? "chorus" : "reverb");
  }
}

}  // namespace
