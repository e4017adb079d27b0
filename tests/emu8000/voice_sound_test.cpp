// What a listener hears from the chip's voices: the words the interpolator plays and where the
// loop takes it, the pitch, the level and pan, the envelope's ramps, when written pitches and
// levels take effect, and where the chip stays silent. Sample fixtures are streamed into sound
// memory through the ports.
//
// The interpolator is a cubic B-spline over four words: at fraction 0 (pitch 0x4000, a word a
// frame) a frame heard at word a is (w[a - 1] + 4 w[a] + w[a + 1]) / 6, which leaves a ramp as it
// is and takes a 32-word sine cycle's peak to (4 + 2 cos(2 pi / 32)) / 6 = 0.99359 of itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "emu8000/emu8000.h"
#include "support/chip_registers.h"

namespace {

constexpr WORD data0 = test::standard620.data0, data1 = test::standard620.data1, data2 = test::standard620.data2,
               data3 = test::standard620.data3;
constexpr DWORD sample_base = 0x200000;

// The chip on no bus, written straight through its ports: no frame passes between transfers.
class SoundChip : public test::ChipRegisters<test::DeviceTransfers> {
 public:
  explicit SoundChip(DWORD dram_words = 0x10000)
      : ChipRegisters({&chip_}, test::standard620), chip_(options(dram_words)) {
    set_up();
  }
  SoundChip(const SoundChip&) = delete;
  SoundChip& operator=(const SoundChip&) = delete;

  // Off and on again, and set up as at the start.
  void power() {
    chip_.power();
    set_up();
  }

  // Streams words into sound memory through voice 0 in left-write mode.
  void load(DWORD address, const std::vector<std::int16_t>& words) {
    write32(0x00, data1, 0x06000000);
    write32(0x36, data1, address);
    for (const std::int16_t w : words) write(0x3A, data1, static_cast<WORD>(w));
    write32(0x00, data1, 0x00000000);
  }

  // A voice that plays at a fixed pitch and full volume with its envelope engine off.
  void play_fixed(WORD ch, DWORD start, DWORD loop_start, DWORD loop_end, WORD cp, BYTE pan = 0xFF) {
    write(static_cast<WORD>(0xA0 + ch), data1, 0x0080);
    write32(static_cast<WORD>(0xC0 + ch), data0, static_cast<DWORD>(pan) << 24 | loop_start);
    write32(static_cast<WORD>(0xE0 + ch), data0, loop_end);
    write32(static_cast<WORD>(0x20 + ch), data0, static_cast<DWORD>(cp) << 16);
    write32(static_cast<WORD>(0x00 + ch), data0, static_cast<DWORD>(cp) << 16);
    write32(static_cast<WORD>(0x60 + ch), data0, 0xFFFFFFFF);  // full volume, filter open
    write32(static_cast<WORD>(0x40 + ch), data0, 0xFFFFFFFF);
    write32(ch, data1, start);
  }

  // A note started the way the player starts one: release at once, the addresses, then the
  // ramp up to full.
  void play_note(WORD ch, DWORD start, DWORD loop_start, DWORD loop_end, WORD ip, BYTE attenuation, BYTE pan = 0xFF) {
    write(static_cast<WORD>(0xA0 + ch), data1, 0x0080);
    write(static_cast<WORD>(0x80 + ch), data1, 0x0000);  // ENVVOL
    write(static_cast<WORD>(0x80 + ch), data2, 0x0000);  // ATKHLDV
    write(ch, data3, ip);
    write(static_cast<WORD>(0x20 + ch), data3, static_cast<WORD>(0xFF00 | attenuation));
    write(static_cast<WORD>(0xA0 + ch), data1, 0x807F);
    write32(static_cast<WORD>(0xC0 + ch), data0, static_cast<DWORD>(pan) << 24 | loop_start);
    write32(static_cast<WORD>(0xE0 + ch), data0, loop_end);
    write32(ch, data1, start);
    write32(static_cast<WORD>(0x00 + ch), data0, 0);
    write(static_cast<WORD>(0xA0 + ch), data1, 0xFF7F);
  }

  // Interleaved left, right frames.
  std::vector<std::int16_t> render(std::uint32_t frames) {
    std::vector<std::int16_t> out(2 * frames);
    chip_.render(out.data(), frames);
    return out;
  }

 private:
  static emu::ChipOptions options(DWORD dram_words) {
    emu::ChipOptions o;
    o.dram_words = dram_words;
    return o;
  }
  // Audio on; every voice's engine off, silent, its filter open.
  void set_up() {
    write(0x3F, data1, 0x0004);  // HWCF3: audio on
    for (WORD ch = 0; ch < 32; ++ch) {
      write(static_cast<WORD>(0xA0 + ch), data1, 0x0080);
      write32(static_cast<WORD>(0x60 + ch), data0, 0x0000FFFF);
      write32(static_cast<WORD>(0x40 + ch), data0, 0x0000FFFF);
    }
  }

  emu::Emu8000 chip_;
};

std::vector<std::int16_t> channel(const std::vector<std::int16_t>& frames, int side) {
  std::vector<std::int16_t> out;
  for (std::size_t i = static_cast<std::size_t>(side); i < frames.size(); i += 2) out.push_back(frames[i]);
  return out;
}

// A ramp whose word k is 4 k: heard as k after the 1/4 scaling (the interpolator's smoothing
// leaves a ramp as it is).
std::vector<std::int16_t> ramp(int n) {
  std::vector<std::int16_t> words;
  for (int k = 0; k < n; ++k) words.push_back(static_cast<std::int16_t>(4 * k));
  return words;
}

// One cycle of a sine of `n` words.
std::vector<std::int16_t> sine_cycle(int n, double amplitude) {
  std::vector<std::int16_t> words;
  for (int k = 0; k < n; ++k)
    words.push_back(static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * M_PI * k / n))));
  return words;
}

double peak(const std::vector<std::int16_t>& samples) {
  int p = 0;
  for (const std::int16_t s : samples) p = std::max(p, std::abs(static_cast<int>(s)));
  return p;
}

double rising_crossings_per_second(const std::vector<std::int16_t>& samples) {
  int crossings = 0;
  for (std::size_t i = 1; i < samples.size(); ++i)
    if (samples[i - 1] < 0 && samples[i] >= 0) ++crossings;
  return crossings * 44100.0 / static_cast<double>(samples.size());
}

TEST(VoiceWords, AtFractionZeroTheWordHeardIsTheAddressPlusOneAndTheLoopIsCslMinusPsstLong) {
  struct Case {
    const char* what;
    DWORD start, loop_start, loop_end;  // relative to the sample
    WORD cp;
    std::vector<int> heard;  // word numbers, as the left channel plays them
  };
  // clang-format off
  const Case cases[] = {
      {"unity, loop 4..7", 0, 3, 7, 0x4000, {1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7, 4, 5, 6}},
      {"double speed", 0, 3, 7, 0x8000, {1, 3, 5, 7, 5, 7, 5, 7, 5}},
      {"start inside the loop", 5, 3, 7, 0x4000, {6, 7, 4, 5, 6, 7, 4}},
      {"a loop of one word", 0, 4, 5, 0x4000, {1, 2, 3, 4, 5, 5, 5, 5, 5}},
      {"no loop", 2, 0, 0, 0x4000, {3, 4, 5, 6, 7, 8, 9, 10}},
  };
  // clang-format on
  SoundChip chip;
  for (const Case& c : cases) {
    chip.power();
    chip.load(sample_base, ramp(40));
    chip.play_fixed(3, sample_base + c.start, sample_base + c.loop_start, sample_base + c.loop_end, c.cp);
    const auto frames = chip.render(static_cast<std::uint32_t>(c.heard.size()));
    std::vector<int> heard;
    for (std::size_t i = 0; i < c.heard.size(); ++i) heard.push_back(frames[2 * i]);
    EXPECT_EQ(heard, c.heard) << c.what;
    for (std::size_t i = 0; i < c.heard.size(); ++i) ASSERT_EQ(frames[2 * i + 1], 0) << c.what;
  }
}

// The four words the interpolator reads are the words stored there: past the loop's end it
// reads on into what follows the loop (no jump back until the address reaches the end), and
// after the jump its first word is the one before the loop's start.
TEST(VoiceWords, TheInterpolatorReadsTheWordsStoredPastTheLoopEndAndBeforeItsStart) {
  SoundChip chip;
  std::vector<std::int16_t> words(16, 0);
  const int w[] = {0, 400, 800, 4000, 1600, 2000, 2400, 12000, 32000};  // loop: words 3..7
  for (int k = 0; k < 9; ++k) words[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(w[k]);
  chip.load(sample_base, words);
  // Half speed from word 5 (heard 6): CA 5, 5.5, 6, 6.5, then 7 - 5 = 2 (the jump), 2.5.
  chip.play_fixed(0, sample_base + 5, sample_base + 2, sample_base + 7, 0x2000);
  const auto left = channel(chip.render(6), 0);
  // At CA the words p0 ... p3 are CA ... CA + 3; at fraction 0 a frame is (p0 + 4 p1 + p2) / 6,
  // half way (p0 + 23 p1 + 23 p2 + p3) / 48; then / 4.
  EXPECT_EQ(left[0], 983);   // (2000 + 9600 + 12000) / 6 = 3933.3
  EXPECT_EQ(left[1], 1902);  // (2000 + 55200 + 276000 + 32000) / 48 = 7608.3: word 8, past the end
  EXPECT_EQ(left[2], 3433);  // (2400 + 48000 + 32000) / 6 = 13733.3
  EXPECT_EQ(left[3], 5283);  // (2400 + 276000 + 736000 + 0) / 48 = 21133.3: words 8 and 9
  EXPECT_EQ(left[4], 767);   // (800 + 16000 + 1600) / 6 = 3066.7: word 2, before the start
  EXPECT_EQ(left[5], 685);   // (800 + 92000 + 36800 + 2000) / 48 = 2741.7
}

TEST(VoicePitch, ALooped32WordCycleSoundsAt1378HzAtIpE000HalfAtD000AndDoubleAtF000) {
  struct Case {
    WORD ip;
    double hz;
  };
  SoundChip chip;
  for (const Case c : {Case{0xE000, 1378.125}, Case{0xD000, 689.0625}, Case{0xF000, 2756.25},
                       Case{0xE800, 1378.125 * std::sqrt(2.0)}}) {
    chip.power();
    chip.load(sample_base, sine_cycle(32, 16000));
    chip.load(sample_base + 32, sine_cycle(32, 16000));
    chip.play_note(0, sample_base - 1, sample_base + 31, sample_base + 63, c.ip, 0);
    chip.render(4410);
    EXPECT_NEAR(rising_crossings_per_second(channel(chip.render(44100), 0)), c.hz, 1.0) << std::hex << c.ip;
  }
}

TEST(VoiceLevel, AttenuationStepsOf16Are6DbAndPanIsLinear) {
  SoundChip chip;
  auto level = [&](BYTE attenuation, BYTE pan, int side) {
    chip.power();
    chip.load(sample_base, sine_cycle(32, 16000));
    chip.play_note(0, sample_base - 1, sample_base - 1, sample_base + 31, 0xE000, attenuation, pan);
    chip.render(8820);
    return peak(channel(chip.render(4410), side));
  };
  const double full = level(0, 0xFF, 0);
  EXPECT_NEAR(full, 3974, 1);  // 16000 / 4, smoothed
  for (const BYTE a : {BYTE{16}, BYTE{32}, BYTE{64}})
    EXPECT_NEAR(20 * std::log10(full / level(a, 0xFF, 0)), 6.0 * a / 16, 0.05) << int{a};
  EXPECT_EQ(level(0, 0xFF, 1), 0);
  EXPECT_EQ(level(0, 0x00, 0), 0);
  EXPECT_NEAR(level(0, 0x00, 1), full, 1);
  EXPECT_NEAR(20 * std::log10(full / level(0, 0x80, 0)), 6.0, 0.1);
  EXPECT_NEAR(20 * std::log10(full / level(0, 0x80, 1)), 6.0, 0.1);
}

TEST(VoiceLevel, AOneShotSampleEndsInSilenceInsideItsZeroLoop) {
  SoundChip chip;
  // 3200 words of sound (about 73 ms), then 40 zeros with the loop in them.
  std::vector<std::int16_t> words;
  for (int k = 0; k < 100; ++k) {
    const auto cycle = sine_cycle(32, 16000);
    words.insert(words.end(), cycle.begin(), cycle.end());
  }
  words.resize(3200 + 40, 0);
  chip.load(sample_base, words);
  chip.play_note(0, sample_base - 1, sample_base + 3220, sample_base + 3228, 0xE000, 0);
  const auto left = channel(chip.render(8820), 0);
  std::size_t last = 0;
  for (std::size_t i = 0; i < left.size(); ++i)
    if (left[i] != 0) last = i;
  EXPECT_GT(last, 3190U);
  EXPECT_LT(last, 3202U);
}

TEST(VoiceEnvelope, Release807FFadesToSilenceIn20To25Ms) {
  SoundChip chip;
  chip.load(sample_base, std::vector<std::int16_t>(64, 32767));
  chip.play_note(0, sample_base - 1, sample_base - 1, sample_base + 63, 0xE000, 0);
  chip.render(8820);
  EXPECT_EQ(channel(chip.render(1), 0)[0], 8192);
  chip.write(0xA0, data1, 0x807F);
  const auto left = channel(chip.render(4410), 0);
  std::size_t last = 0;
  for (std::size_t i = 0; i < left.size(); ++i)
    if (left[i] != 0) last = i;
  EXPECT_GE(static_cast<double>(last) * 1000 / 44100, 20.0);
  EXPECT_LE(static_cast<double>(last) * 1000 / 44100, 25.0);
}

TEST(VoiceEnvelope, Release8040TakesAbout345MsAndFF7FRampsBackUp) {
  SoundChip chip;
  chip.load(sample_base, std::vector<std::int16_t>(64, 32767));
  chip.play_note(0, sample_base - 1, sample_base - 1, sample_base + 63, 0xE000, 0);
  chip.render(8820);
  chip.write(0xA0, data1, 0x8040);
  const auto left = channel(chip.render(22050), 0);
  // 96 dB in about 345 ms: half way (48 dB down, 1/251) near 172 ms.
  const std::size_t mid = static_cast<std::size_t>(0.1725 * 44100);
  EXPECT_NEAR(20 * std::log10(8192.0 / left[mid]), 48.0, 1.5);
  std::size_t last = 0;
  for (std::size_t i = 0; i < left.size(); ++i)
    if (left[i] != 0) last = i;
  EXPECT_GT(static_cast<double>(last) * 1000 / 44100, 300.0);
  EXPECT_LT(static_cast<double>(last) * 1000 / 44100, 360.0);
  chip.write(0xA0, data1, 0xFF7F);
  const auto again = channel(chip.render(4410), 0);
  EXPECT_LT(again[500], 8192 / 100);  // still 40 dB down 11 ms into the ramp
  EXPECT_EQ(again.back(), 8192);
}

TEST(VoiceEnvelope, WithTheEngineOffIpAndIfatnWaitForTheNextNoteOn) {
  auto start = [](SoundChip& chip) {
    chip.load(sample_base, sine_cycle(32, 16000));
    chip.play_note(0, sample_base - 1, sample_base - 1, sample_base + 31, 0xE000, 0);
    chip.render(4410);
    chip.write(0xA0, data1, 0x0080);  // engine off: the voice keeps sounding as it was
  };
  SoundChip plain, written;
  start(plain);
  start(written);
  written.write(0x00, data3, 0xF000);
  written.write(0x20, data3, 0xFF20);
  EXPECT_EQ(plain.render(4410), written.render(4410));
  EXPECT_NEAR(rising_crossings_per_second(channel(written.render(44100), 0)), 1378.125, 1.0);
  // The engine goes on: a note-on with the IP and IFATN written meanwhile.
  written.write(0xA0, data1, 0x807F);
  written.write(0xA0, data1, 0xFF7F);
  written.render(8820);
  const auto left = channel(written.render(44100), 0);
  EXPECT_NEAR(rising_crossings_per_second(left), 2756.25, 1.0);
  EXPECT_NEAR(20 * std::log10(3974.0 / peak(left)), 12.0, 0.1);
}

// A pitch or an attenuation the CPU writes while the engine runs takes effect from the next
// frame on, wherever the frame falls in the engine's period of 32 frames (the envelopes still
// step once a period). A note on a ramp, settled at full level after 3010 frames (2 frames into
// a period, 30 before the engine's next visit), then the write: at IP 0xF000 the words go by two
// a frame; at 6 dB of attenuation the level slews 1/64 of the way a frame towards half, from the
// frame after.
TEST(VoiceTiming, AWrittenPitchOrAttenuationTakesEffectAtTheNextFrameNotAtTheEnginesNextVisit) {
  SoundChip chip;
  auto after_write = [&](WORD pointer, WORD value) {
    chip.power();
    chip.load(sample_base, ramp(3200));
    chip.play_note(0, sample_base - 1, 0, 0, 0xE000, 0);
    chip.render(3010);
    chip.write(pointer, data3, value);
    return channel(chip.render(6), 0);
  };
  EXPECT_EQ(after_write(0x00, 0xF000), (std::vector<std::int16_t>{3010, 3012, 3014, 3016, 3018, 3020}));
  const std::vector<std::int16_t> softer = after_write(0x20, 0xFF10);
  const double half = std::pow(10.0, -6.0 / 20);
  for (int k = 0; k < 6; ++k)
    EXPECT_NEAR(softer[static_cast<std::size_t>(k)] / (3010.0 + k), half + (1 - half) * std::pow(63.0 / 64, k), 0.0005)
        << k;
}

TEST(VoiceSilence, StreamingVoicesFmVoicesAndAllOutputBeforeAudioIsEnabledAreSilent) {
  SoundChip chip;
  // Loud words everywhere in the fitted memory, so any aliasing would be heard.
  chip.load(sample_base, std::vector<std::int16_t>(0x10000, 20000));
  chip.play_fixed(0, sample_base + 5, sample_base + 100, sample_base + 200, 0x4000);
  EXPECT_EQ(chip.render(10)[0], 5000);
  chip.write32(0x00, data1, 0x04000000 | (sample_base + 5));  // left read stream
  EXPECT_EQ(chip.render(100), std::vector<std::int16_t>(200, 0));
  chip.write32(0x00, data1, 0x06000000);
  EXPECT_EQ(chip.render(100), std::vector<std::int16_t>(200, 0));
  chip.write32(0x00, data1, 0);

  // The FM pass-through voices, set up as the drivers do, loop over the reserved words.
  chip.write32(0xC0 + 30, data0, 0xFFFFFFE0);
  chip.write32(0xE0 + 30, data0, 0x00FFFFE8);
  chip.write32(0x20 + 30, data0, 0x48280000);
  chip.write32(0x00 + 30, data0, 0);
  chip.write32(30, data1, 0x00FFFFE3);
  chip.write32(0xC0 + 31, data0, 0x00FFFFF0);
  chip.write32(0xE0 + 31, data0, 0x00FFFFF8);
  chip.write32(0x20 + 31, data0, 0x000000FF);
  chip.write32(0x00 + 31, data0, 0x00008000);
  chip.write32(31, data1, 0x00FFFFF3);
  chip.write32(0x60 + 30, data0, 0xFFFFFFFF);
  chip.write32(0x60 + 31, data0, 0xFFFFFFFF);
  EXPECT_EQ(chip.render(2000), std::vector<std::int16_t>(4000, 0));

  chip.play_fixed(1, sample_base + 5, sample_base + 100, sample_base + 200, 0x4000);
  EXPECT_EQ(chip.render(1)[0], 5000);
  chip.write(0x3F, data1, 0x0000);  // HWCF3: audio off
  EXPECT_EQ(chip.render(100), std::vector<std::int16_t>(200, 0));
}

TEST(ChipOutput, EightLoudestVoicesJustFitAndMoreSaturates) {
  SoundChip chip;
  for (const int voices : {8, 12}) {
    chip.power();
    chip.load(sample_base, std::vector<std::int16_t>(64, 16256));
    chip.load(sample_base + 64, std::vector<std::int16_t>(64, -16256));
    for (int v = 0; v < voices; ++v)
      chip.play_fixed(static_cast<WORD>(v), sample_base - 1, sample_base + 63, sample_base + 127, 0x4000);
    // Frames 10 and 101: words 10 and 101, inside the high and the low run with their neighbours.
    chip.render(10);
    const auto high = chip.render(1);
    chip.render(90);
    const auto low = chip.render(1);
    EXPECT_EQ(high[0], voices == 8 ? 32512 : 32767);
    EXPECT_EQ(low[0], voices == 8 ? -32512 : -32768);
  }
}

TEST(ChipOutput, TheSameWritesAtTheSameFramesGiveTheSameSamplesHoweverRenderingIsCut) {
  // One chip, powered off and on between the runs: nothing of a run is left for the next.
  SoundChip chip;
  auto run = [&](std::uint32_t piece) {
    chip.power();
    chip.load(sample_base, sine_cycle(37, 12000));
    std::vector<std::int16_t> all;
    for (int step = 0; step < 6; ++step) {
      chip.play_note(static_cast<WORD>(step % 3), sample_base - 1, sample_base + 10, sample_base + 36,
                     static_cast<WORD>(0xD800 + 0x0500 * step), static_cast<BYTE>(step * 7),
                     static_cast<BYTE>(step * 50));
      for (std::uint32_t done = 0; done < 3001; done += piece) {
        const auto part = chip.render(std::min(piece, 3001 - done));
        all.insert(all.end(), part.begin(), part.end());
      }
    }
    return all;
  };
  const auto whole = run(3001);
  EXPECT_GT(peak(whole), 1000);
  EXPECT_EQ(whole, run(3001));
  EXPECT_EQ(whole, run(1));
  EXPECT_EQ(whole, run(45));
}

}  // namespace

namespace {

TEST(EngineRewrittenRegisters, ReadWhatTheEngineHasPutThereWhileItRunsAndTheCpuWritesOtherwise) {
  SoundChip chip;
  chip.load(sample_base, sine_cycle(32, 16000));
  chip.play_note(5, sample_base + 0x100, 0, 0, 0xE000, 0);  // no loop: the address runs on
  chip.render(8820);
  EXPECT_EQ(chip.read32(0x05, data1), sample_base + 0x100 + 8820);   // CCCA
  EXPECT_EQ(chip.read32(0x05, data0), 0x40000000U);                  // CPF: unity, fraction 0
  EXPECT_EQ(chip.read(0x25, static_cast<WORD>(data0 + 2)), 0x4000);  // PTRX: the pitch target
  EXPECT_EQ(chip.read32(0x65, data0), 0xFFFFFF00U);                  // VTFT: full, cutoff 0xFF
  EXPECT_EQ(chip.read32(0x45, data0), 0xFFFFFF00U);                  // CVCF
  chip.write(0xA5, data1, 0x0080);
  chip.render(100);
  EXPECT_EQ(chip.read32(0x05, data1), sample_base + 0x100);
  EXPECT_EQ(chip.read32(0x05, data0), 0x00000000U);
  EXPECT_EQ(chip.read32(0x65, data0), 0x0000FFFFU);
  EXPECT_EQ(chip.read32(0x45, data0), 0x0000FFFFU);
}

}  // namespace

namespace {

// Levels (peak) and pitches (rising zero crossings) in windows of `window` frames.
struct Windows {
  double low_peak = 1e9, high_peak = 0, low_hz = 1e9, high_hz = 0;
};
Windows measure(const std::vector<std::int16_t>& left, std::size_t window) {
  Windows w;
  for (std::size_t at = 0; at + window <= left.size(); at += window) {
    const std::vector<std::int16_t> part(left.begin() + static_cast<std::ptrdiff_t>(at),
                                         left.begin() + static_cast<std::ptrdiff_t>(at + window));
    w.low_peak = std::min(w.low_peak, peak(part));
    w.high_peak = std::max(w.high_peak, peak(part));
    w.low_hz = std::min(w.low_hz, rising_crossings_per_second(part));
    w.high_hz = std::max(w.high_hz, rising_crossings_per_second(part));
  }
  return w;
}

TEST(VoiceModulation, Lfo1SwingsTheLevelBy12DbEachWayAndThePitchByItsDepth) {
  SoundChip chip;
  auto play = [&](WORD fmmod, WORD tremfrq) {
    chip.power();
    chip.load(sample_base, sine_cycle(32, 16000));
    chip.write(0xA0, data1, 0x0080);
    chip.write(0xA0, data2, 0x8000);  // LFO1VAL: no delay
    chip.write(0x60, data3, fmmod);
    chip.write(0x80, data3, tremfrq);
    chip.play_note(0, sample_base - 1, sample_base - 1, sample_base + 31, 0xE000, 0x20);
    chip.render(4410);
    return channel(chip.render(3 * 44100), 0);
  };
  // Tremolo at 10.7 Hz around 12 dB of attenuation: 0 to 24 dB.
  const Windows tremolo = measure(play(0x0000, 0x7FFF), 88);
  EXPECT_NEAR(20 * std::log10(tremolo.high_peak / tremolo.low_peak), 24.0, 1.5);
  // Vibrato of half an octave each way at 0.67 Hz: 975 Hz to 1949 Hz.
  const Windows vibrato = measure(play(0x4000, 0x0010), 2205);
  EXPECT_NEAR(vibrato.low_hz, 1378.125 / std::sqrt(2.0), 40.0);
  EXPECT_NEAR(vibrato.high_hz, 1378.125 * std::sqrt(2.0), 60.0);
  // No depth, no swing.
  const Windows plain = measure(play(0x00FF, 0x00FF), 2205);
  EXPECT_EQ(plain.low_peak, plain.high_peak);
}

}  // namespace

namespace {

TEST(VoiceEnvelope, WithoutBit15TheNoteGoesThroughDelayAttackHoldAndDecayToSustain) {
  SoundChip chip;
  chip.load(sample_base, sine_cycle(32, 16000));
  chip.write(0xA0, data1, 0x0080);
  chip.write(0x80, data1, 0x8000 - 100);  // ENVVOL: 100 delay units of 32 frames
  chip.write(0x80, data2, 0x7E7F);        // ATKHLDV: fastest attack, one hold unit of 4096 frames
  chip.write(0x00, data3, 0xE000);
  chip.write(0x20, data3, 0xFF00);
  chip.write32(0xC0, data0, 0xFF000000 | (sample_base - 1));
  chip.write32(0xE0, data0, sample_base + 31);
  chip.write32(0x00, data1, sample_base - 1);
  chip.write(0xA0, data1, 0x4060);  // DCYSUSV: engine on, decay at 0x60 to 47.25 dB down
  const auto left = channel(chip.render(20000), 0);
  auto level = [&](std::size_t from, std::size_t to) {
    return peak(std::vector<std::int16_t>(left.begin() + static_cast<std::ptrdiff_t>(from),
                                          left.begin() + static_cast<std::ptrdiff_t>(to)));
  };
  EXPECT_EQ(level(0, 3200), 0);                                          // the delay
  EXPECT_GT(level(3200, 3300), 0);                                       // the attack begins
  EXPECT_NEAR(level(3600, 7500), 3974, 1);                               // full through the hold
  EXPECT_NEAR(20 * std::log10(3974 / level(16000, 20000)), 47.25, 0.5);  // at the sustain level
}

}  // namespace

namespace {

TEST(VoiceFilter, LowPassesBelowItsCutoffAndRingsAtItWithQ) {
  // The 1378 Hz cycle through the filter at cutoff byte c and Q q: its steady level.
  SoundChip chip;
  auto level = [&](BYTE cutoff, DWORD q) {
    chip.power();
    chip.load(sample_base, sine_cycle(32, 16000));
    chip.play_note(0, sample_base - 1, sample_base - 1, sample_base + 31, 0xE000, 0);
    chip.write(0x20, data3, static_cast<WORD>(cutoff << 8));
    chip.write32(0x00, data1, q << 28 | (sample_base - 1));
    chip.render(8820);
    return peak(channel(chip.render(4410), 0));
  };
  const double open = level(0xFF, 0);
  EXPECT_NEAR(open, 3974, 1);
  EXPECT_NEAR(20 * std::log10(open / level(0xFE, 0)), 0.0, 0.5);
  EXPECT_GT(20 * std::log10(open / level(0x00, 0)), 35.0);        // cutoff about 100 Hz
  EXPECT_NEAR(20 * std::log10(open / level(0x9A, 0)), 3.0, 1.0);  // at the cutoff: 3 dB down
  EXPECT_NEAR(20 * std::log10(level(0x9A, 15) / level(0x9A, 0)), 17.6, 2.0);
}

}  // namespace
