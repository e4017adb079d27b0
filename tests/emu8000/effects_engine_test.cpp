// The chorus and reverb processors, driven by the register words the program writes: every
// preset must sound, each differently; silence in must mean nothing added; the output must be
// the same for the same words and input however the frames are split into calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "emu8000/effects_engine.h"

namespace {

// The program's presets: chorus words go to INIT3 ch 9, INIT3 ch 12, INIT4 ch 3, HWCF4, HWCF5.
constexpr WORD kChorusPresets[13][5] = {
    {0xE600, 0x03F6, 0xBC2C, 0x0000, 0x006D},  // Chorus 1
    {0xE608, 0x031A, 0xBC6E, 0x0000, 0x017C},  // Chorus 2
    {0xE610, 0x031A, 0xBC84, 0x0000, 0x0083},  // Chorus 3
    {0xE620, 0x0269, 0xBC6E, 0x0000, 0x017C},  // Chorus 4
    {0xE680, 0x04D3, 0xBCA6, 0x0000, 0x005B},  // Feedback Chorus
    {0xE6E0, 0x044E, 0xBC37, 0x0000, 0x0026},  // Flanger
    {0xE600, 0x0B06, 0xBC00, 0xE000, 0x0083},  // Short Delay
    {0xE6C0, 0x0B06, 0xBC00, 0xE000, 0x0083},  // Short Delay + Feedback
    {0xE600, 0x0A00, 0xBC00, 0xE000, 0x0083},  // Panning Delay
    {0xE6C0, 0x0A00, 0xBC00, 0xE000, 0x0083},  // Panning Delay + Feedback
    {0xE6E0, 0x0A00, 0xBC00, 0xE000, 0x0026},  // Panning Delay + Flanger
    {0xE600, 0x0360, 0xBC00, 0xF000, 0x01FF},  // Spatial Stereo
    {0xE6F0, 0x031A, 0xBC84, 0x0000, 0x0083},  // Android Chorus
};
// Reverb words, in this order, go to these register IDs (INIT1 0x24xx, INIT2 0x26xx,
// INIT3 0x34xx, INIT4 0x36xx; the low byte is the channel).
constexpr WORD kReverbIds[28] = {0x2403, 0x2405, 0x361F, 0x2407, 0x2614, 0x2616, 0x240F,
                                 0x2417, 0x241F, 0x2607, 0x260F, 0x2617, 0x261D, 0x261F,
                                 0x3401, 0x3403, 0x2409, 0x240B, 0x2411, 0x2413, 0x2419,
                                 0x241B, 0x2601, 0x2603, 0x2609, 0x260B, 0x2611, 0x2613};
constexpr WORD kReverbPresets[13][28] = {
    // Room 1
    {0xB488, 0xA450, 0x9550, 0x84B5, 0x383A, 0x3EB5, 0x72F4, 0x72A4, 0x7254, 0x7204, 0x7204, 0x7204, 0x4416, 0x4516,
     0xA490, 0xA590, 0x842A, 0x852A, 0x842A, 0x852A, 0x8429, 0x8529, 0x8429, 0x8529, 0x8428, 0x8528, 0x8428, 0x8528},
    // Room 2
    {0xB488, 0xA458, 0x9558, 0x84B5, 0x383A, 0x3EB5, 0x7284, 0x7254, 0x7224, 0x7224, 0x7254, 0x7284, 0x4448, 0x4548,
     0xA440, 0xA540, 0x842A, 0x852A, 0x842A, 0x852A, 0x8429, 0x8529, 0x8429, 0x8529, 0x8428, 0x8528, 0x8428, 0x8528},
    // Room 3
    {0xB488, 0xA460, 0x9560, 0x84B5, 0x383A, 0x3EB5, 0x7284, 0x7254, 0x7224, 0x7224, 0x7254, 0x7284, 0x4416, 0x4516,
     0xA490, 0xA590, 0x842C, 0x852C, 0x842C, 0x852C, 0x842B, 0x852B, 0x842B, 0x852B, 0x842A, 0x852A, 0x842A, 0x852A},
    // Hall 1
    {0xB488, 0xA470, 0x9570, 0x84B5, 0x383A, 0x3EB5, 0x7284, 0x7254, 0x7224, 0x7224, 0x7254, 0x7284, 0x4448, 0x4548,
     0xA440, 0xA540, 0x842B, 0x852B, 0x842B, 0x852B, 0x842A, 0x852A, 0x842A, 0x852A, 0x8429, 0x8529, 0x8429, 0x8529},
    // Hall 2
    {0xB488, 0xA470, 0x9570, 0x84B5, 0x383A, 0x3EB5, 0x7254, 0x7234, 0x7224, 0x7254, 0x7264, 0x7294, 0x44C3, 0x45C3,
     0xA404, 0xA504, 0x842A, 0x852A, 0x842A, 0x852A, 0x8429, 0x8529, 0x8429, 0x8529, 0x8428, 0x8528, 0x8428, 0x8528},
    // Plate Reverb
    {0xB4FF, 0xA470, 0x9570, 0x84B5, 0x383A, 0x3EB5, 0x7234, 0x7234, 0x7234, 0x7234, 0x7234, 0x7234, 0x4448, 0x4548,
     0xA440, 0xA540, 0x842A, 0x852A, 0x842A, 0x852A, 0x8429, 0x8529, 0x8429, 0x8529, 0x8428, 0x8528, 0x8428, 0x8528},
    // Delay
    {0xB4FF, 0xA470, 0x9500, 0x84B5, 0x333A, 0x39B5, 0x7204, 0x7204, 0x7204, 0x7204, 0x7204, 0x72F4, 0x4400, 0x4500,
     0xA4FF, 0xA5FF, 0x8420, 0x8520, 0x8420, 0x8520, 0x8420, 0x8520, 0x8420, 0x8520, 0x8420, 0x8520, 0x8420, 0x8520},
    // Panning Delay
    {0xB4FF, 0xA490, 0x9590, 0x8474, 0x333A, 0x39B5, 0x7204, 0x7204, 0x7204, 0x7204, 0x7204, 0x72F4, 0x4400, 0x4500,
     0xA4FF, 0xA5FF, 0x8420, 0x8520, 0x8420, 0x8520, 0x8420, 0x8520, 0x8420, 0x8520, 0x8420, 0x8520, 0x8420, 0x8520},
    // Stereo Delay
    {0xB4FF, 0xA402, 0x9502, 0x84B5, 0x383A, 0x3EB5, 0x72F4, 0x72A4, 0x7254, 0x7204, 0x7204, 0x7204, 0x4416, 0x4516,
     0xA490, 0xA590, 0x842A, 0x852A, 0x842A, 0x852A, 0x8429, 0x8529, 0x8429, 0x8529, 0x8428, 0x8528, 0x8428, 0x8528},
    // Stereo Delay + Room 1
    {0xB4FF, 0xA402, 0x9540, 0x84B5, 0x383A, 0x3EB5, 0x72F4, 0x72A4, 0x7254, 0x7204, 0x7204, 0x7204, 0x4416, 0x4516,
     0xA490, 0xA590, 0x842A, 0x852A, 0x842A, 0x852A, 0x8429, 0x8529, 0x8429, 0x8529, 0x8428, 0x8528, 0x8428, 0x8528},
    // Stereo Feedback
    {0xB4FF, 0xA402, 0x9502, 0x84B5, 0x383A, 0x3EB5, 0x7214, 0x7244, 0x7274, 0x72A4, 0x72C4, 0x72F4, 0x4480, 0x4580,
     0xA4FF, 0xA5FF, 0x8420, 0x8520, 0x8420, 0x8520, 0x8420, 0x8520, 0x8420, 0x8520, 0x8420, 0x8520, 0x8420, 0x8520},
    // Cathedral
    {0xB4C0, 0xA4A0, 0x95A0, 0x84BF, 0x383A, 0x3EB5, 0x7254, 0x7234, 0x7224, 0x7254, 0x7264, 0x7294, 0x44C3, 0x45C3,
     0xA404, 0xA504, 0x842A, 0x852A, 0x842A, 0x852A, 0x8429, 0x8529, 0x8429, 0x8529, 0x8428, 0x8528, 0x8428, 0x8528},
    // Conrete Room
    {0xB4FF, 0xA4D0, 0x95E0, 0x8480, 0x333A, 0x39B5, 0x7204, 0x7204, 0x7204, 0x7204, 0x7204, 0x72F4, 0x4400, 0x4500,
     0xA4FF, 0xA5FF, 0x8420, 0x8520, 0x8420, 0x8520, 0x8420, 0x8520, 0x8420, 0x8520, 0x8420, 0x8520, 0x8420, 0x8520},
};
constexpr WORD kStartWords[128] = {
    0x0C10, 0x8470, 0x14FE, 0xB488, 0x167F, 0xA470, 0x18E7, 0x84B5,
    0x1B6E, 0x842A, 0x1F1D, 0x852A, 0x0DA3, 0x0F7C, 0x167E, 0x7254,
    0x0000, 0x842A, 0x0010, 0x852A, 0x18E6, 0x0BAA, 0x1B6D, 0x7234,
    0x229F, 0x8429, 0x2746, 0x8529, 0x1F1C, 0x06E7, 0x229E, 0x7224,
    0x0DA4, 0x8429, 0x2C29, 0x8529, 0x2745, 0x07F6, 0x2C28, 0x7254,
    0x383B, 0x8428, 0x320F, 0x8528, 0x320E, 0x0F02, 0x1341, 0x7264,
    0x3EB6, 0x8428, 0x3EB9, 0x8528, 0x383A, 0x0FA9, 0x3EB5, 0x7294,
    0x3EB7, 0x8474, 0x3EBA, 0x8575, 0x3EB8, 0x44C3, 0x3EBB, 0x45C3,
    0x0000, 0xA404, 0x0001, 0xA504, 0x141F, 0x0671, 0x14FD, 0x0287,
    0x3EBC, 0xE610, 0x3EC8, 0x0C7B, 0x031A, 0x07E6, 0x3EC8, 0x86F7,
    0x3EC0, 0x821E, 0x3EBE, 0xD280, 0x3EBD, 0x021F, 0x3ECA, 0x0386,
    0x3EC1, 0x0C03, 0x3EC9, 0x031E, 0x3ECA, 0x8C4C, 0x3EBF, 0x0C55,
    0x3EC9, 0xC280, 0x3EC4, 0xBC84, 0x3EC8, 0x0EAD, 0x3EC8, 0xD380,
    0x3EC2, 0x8F7E, 0x3ECB, 0x0219, 0x3ECB, 0xD2E6, 0x3EC5, 0x031F,
    0x3EC6, 0xC380, 0x3EC3, 0x327F, 0x3EC9, 0x0265, 0x3EC9, 0x8319,
    0x1342, 0xD3E6, 0x3EC7, 0x337F, 0x0000, 0x8365, 0x1420, 0x9570,
};

void write_init_id(emu::EffectsEngine& engine, WORD id, WORD value) {
  const int bank = id >> 8 == 0x24 ? 1 : id >> 8 == 0x26 ? 2 : id >> 8 == 0x34 ? 3 : 4;
  engine.write_init(bank, id & 0x1F, value);
}

void write_init_words(emu::EffectsEngine& engine, const WORD (&words)[128], WORD odd_bits) {
  for (int k = 0; k < 128; ++k)
    engine.write_init(k / 32 + 1, k % 32, static_cast<WORD>(words[k] | (k % 2 ? odd_bits : 0)));
}

// The effects-engine load of the program's start-up, word for word.
void start_up(emu::EffectsEngine& engine) {
  WORD pattern[128];
  for (int j = 0; j < 64; ++j) {
    pattern[2 * j] = static_cast<WORD>(0x03FF + 0x0400 * j);
    pattern[2 * j + 1] = static_cast<WORD>(0x0030 + 0x0100 * (j % 16));
  }
  write_init_words(engine, pattern, 0);
  for (int number = 4; number <= 7; ++number) {
    engine.write_hwcf(number, 0, 0);
    engine.write_hwcf(number, 1, 0);
  }
  write_init_words(engine, pattern, 0x8000);
  write_init_words(engine, kStartWords, 0x8000);
  engine.write_hwcf(4, 0, 0x0000);
  engine.write_hwcf(5, 0, 0x0083);
  engine.write_hwcf(6, 0, 0x8000);
  engine.write_hwcf(7, 0, 0x0000);
  write_init_words(engine, kStartWords, 0);
}

void set_chorus(emu::EffectsEngine& engine, int type) {
  const WORD* w = kChorusPresets[type];
  engine.write_init(3, 9, w[0]);
  engine.write_init(3, 12, w[1]);
  engine.write_init(4, 3, w[2]);
  engine.write_hwcf(4, 0, w[3]);
  engine.write_hwcf(5, 0, w[4]);
  engine.write_hwcf(6, 0, 0x8000);
  engine.write_hwcf(7, 0, 0x0000);
}

void set_reverb(emu::EffectsEngine& engine, int type) {
  for (int k = 0; k < 28; ++k) write_init_id(engine, kReverbIds[k], kReverbPresets[type][k]);
}

// A burst of `burst` frames of stereo noise, then silence, `frames` frames in all.
std::vector<float> noise_burst(std::uint32_t burst, std::uint32_t frames) {
  std::vector<float> samples(2 * frames, 0.0f);
  std::uint32_t seed = 12345;
  for (std::uint32_t i = 0; i < 2 * burst; ++i) {
    seed = seed * 1664525u + 1013904223u;
    samples[i] = static_cast<float>(static_cast<int>(seed >> 18) - 8192);
  }
  return samples;
}

enum class Send { kChorus, kReverb };

std::vector<float> wet(emu::EffectsEngine& engine, Send send, const std::vector<float>& input) {
  const auto frames = static_cast<std::uint32_t>(input.size() / 2);
  const std::vector<float> silence(input.size(), 0.0f);
  std::vector<float> out(input.size(), 0.0f);
  if (send == Send::kChorus)
    engine.process(input.data(), silence.data(), out.data(), frames);
  else
    engine.process(silence.data(), input.data(), out.data(), frames);
  return out;
}

bool any_sound(const std::vector<float>& out) {
  for (float v : out)
    if (v != 0.0f) return true;
  return false;
}

// The energy of a - b against that of the louder of the two, in dB.
double difference_db(const std::vector<float>& a, const std::vector<float>& b) {
  double apart = 0, energy_a = 0, energy_b = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    apart += (double{a[i]} - b[i]) * (double{a[i]} - b[i]);
    energy_a += double{a[i]} * a[i];
    energy_b += double{b[i]} * b[i];
  }
  return 10.0 * std::log10(apart / std::max(energy_a, energy_b));
}

// Every preset sounds, and every two differ by more than a small change of level would.
void expect_all_distinct(Send send, void (*set)(emu::EffectsEngine&, int), std::uint32_t frames) {
  const std::vector<float> input = noise_burst(256, frames);
  std::vector<std::vector<float>> outputs;
  for (int type = 0; type < 13; ++type) {
    emu::EffectsEngine engine;
    start_up(engine);
    set(engine, type);
    outputs.push_back(wet(engine, send, input));
    EXPECT_TRUE(any_sound(outputs.back())) << "preset " << type;
  }
  for (int a = 0; a < 13; ++a)
    for (int b = a + 1; b < 13; ++b)
      EXPECT_GT(difference_db(outputs[a], outputs[b]), -20.0) << a << " vs " << b;
}

TEST(EffectsEngine, EveryChorusPresetSoundsAndDiffersFromTheOthers) {
  expect_all_distinct(Send::kChorus, set_chorus, 8192);
}

TEST(EffectsEngine, EveryReverbPresetSoundsAndDiffersFromTheOthers) {
  expect_all_distinct(Send::kReverb, set_reverb, 16384);
}

TEST(EffectsEngine, StartUpWordsSoundAsReverbHall2AndChorus3) {
  const std::vector<float> input = noise_burst(256, 16384);
  for (Send send : {Send::kChorus, Send::kReverb}) {
    emu::EffectsEngine started, programmed;
    start_up(started);
    start_up(programmed);
    set_reverb(programmed, 4);
    set_chorus(programmed, 2);
    EXPECT_EQ(wet(started, send, input), wet(programmed, send, input));
  }
}

TEST(EffectsEngine, SilentSendsLeaveTheOutputUntouched) {
  emu::EffectsEngine engine;
  start_up(engine);
  set_chorus(engine, 12);
  set_reverb(engine, 11);
  const std::vector<float> silence(2 * 5000, 0.0f);
  std::vector<float> out(silence.size());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = i % 3 == 0 ? -0.0f : static_cast<float>(i);
  const std::vector<float> before = out;
  engine.process(silence.data(), silence.data(), out.data(), 5000);
  engine.process(silence.data(), silence.data(), out.data(), 1);
  for (std::size_t i = 0; i < out.size(); ++i)
    ASSERT_EQ(std::bit_cast<std::uint32_t>(out[i]), std::bit_cast<std::uint32_t>(before[i])) << i;
}

TEST(EffectsEngine, TailsDieAwayToExactlyNothing) {
  emu::EffectsEngine engine;
  start_up(engine);
  set_chorus(engine, 12);  // the strongest chorus feedback
  set_reverb(engine, 12);  // the longest echo
  const std::uint32_t chunk = 44100;
  const std::vector<float> burst = noise_burst(4096, chunk);
  const std::vector<float> silence(2 * chunk, 0.0f);
  std::vector<float> out(2 * chunk, 0.0f);
  engine.process(burst.data(), burst.data(), out.data(), chunk);
  for (int second = 0; second < 20; ++second)
    engine.process(silence.data(), silence.data(), out.data(), chunk);
  std::fill(out.begin(), out.end(), -0.0f);
  engine.process(silence.data(), silence.data(), out.data(), chunk);
  for (float v : out) ASSERT_EQ(std::bit_cast<std::uint32_t>(v), 0x80000000u);
}

TEST(EffectsEngine, SameWordsAndInputGiveTheSameOutputHoweverTheFramesAreSplitOrLaidOut) {
  const std::uint32_t frames = 30000;
  const std::vector<float> input = noise_burst(3000, frames);
  emu::EffectsEngine whole, pieces, planes;
  for (auto* engine : {&whole, &pieces, &planes}) {
    start_up(*engine);
    set_chorus(*engine, 4);
    set_reverb(*engine, 3);
  }
  std::vector<float> out_whole(2 * frames, 0.0f), out_pieces(2 * frames, 0.0f);
  whole.process(input.data(), input.data(), out_whole.data(), frames);
  const std::uint32_t sizes[] = {1, 7, 64, 65, 1000, 4095};
  for (std::uint32_t at = 0, k = 0; at < frames; ++k) {
    const std::uint32_t n = std::min(sizes[k % 6], frames - at);
    pieces.process(input.data() + 2 * at, input.data() + 2 * at, out_pieces.data() + 2 * at, n);
    at += n;
  }
  std::vector<float> in_planes[2], out_planes[2];
  for (int side = 0; side < 2; ++side) {
    out_planes[side].assign(frames, 0.0f);
    for (std::uint32_t f = 0; f < frames; ++f) in_planes[side].push_back(input[2 * f + side]);
  }
  for (std::uint32_t at = 0, k = 0; at < frames; ++k) {
    const std::uint32_t n = std::min(sizes[(k + 3) % 6], frames - at);
    const float* const in[2] = {in_planes[0].data() + at, in_planes[1].data() + at};
    float* const out[2] = {out_planes[0].data() + at, out_planes[1].data() + at};
    planes.process_planes(in, in, out, n);
    at += n;
  }
  for (std::size_t i = 0; i < out_whole.size(); ++i) {
    ASSERT_EQ(std::bit_cast<std::uint32_t>(out_whole[i]), std::bit_cast<std::uint32_t>(out_pieces[i]))
        << i;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(out_whole[i]),
              std::bit_cast<std::uint32_t>(out_planes[i % 2][i / 2]))
        << i;
  }
  EXPECT_TRUE(any_sound(out_whole));
}

// Words written between calls reach the output at the same frame whether the blocks around
// them are played whole or in pieces (the words are written on block boundaries here).
TEST(EffectsEngine, WordsWrittenBetweenCallsActAlikeHoweverTheFramesAreSplit) {
  const std::uint32_t frames = 24064, between = 47 * 64;
  const std::vector<float> input = noise_burst(frames, frames);
  std::vector<float> in_planes[2];
  for (int side = 0; side < 2; ++side)
    for (std::uint32_t f = 0; f < frames; ++f) in_planes[side].push_back(input[2 * f + side]);
  std::vector<float> outs[2][2];
  const std::uint32_t sizes[] = {1, 7, 64, 65, 1000};
  for (int split = 0; split < 2; ++split) {
    emu::EffectsEngine engine;
    start_up(engine);
    for (auto& side : outs[split]) side.assign(frames, 0.0f);
    for (std::uint32_t at = 0, k = 0; at < frames; ++k) {
      if (at % between == 0) {
        set_chorus(engine, static_cast<int>(at / between) % 13);
        set_reverb(engine, static_cast<int>(at / between + 5) % 13);
      }
      const std::uint32_t next = (at / between + 1) * between;
      const std::uint32_t n = split ? std::min(sizes[k % 5], next - at) : next - at;
      const float* const in[2] = {in_planes[0].data() + at, in_planes[1].data() + at};
      float* const out[2] = {outs[split][0].data() + at, outs[split][1].data() + at};
      engine.process_planes(in, in, out, n);
      at += n;
    }
  }
  for (int side = 0; side < 2; ++side)
    for (std::uint32_t f = 0; f < frames; ++f)
      ASSERT_EQ(std::bit_cast<std::uint32_t>(outs[0][side][f]),
                std::bit_cast<std::uint32_t>(outs[1][side][f]))
          << side << " " << f;
  EXPECT_TRUE(any_sound(outs[0][0]));
}

// A click of 1000 on both sides at frame 0; the frames (left or right) where the output is not 0.
std::vector<std::uint32_t> sounding_frames(emu::EffectsEngine& engine, Send send, int side,
                                           std::uint32_t frames, std::vector<float>* out_kept) {
  std::vector<float> input(2 * frames, 0.0f);
  input[0] = input[1] = 1000.0f;
  const std::vector<float> out = wet(engine, send, input);
  std::vector<std::uint32_t> sounding;
  for (std::uint32_t f = 0; f < frames; ++f)
    if (out[2 * f + side] != 0.0f) sounding.push_back(f);
  if (out_kept) *out_kept = out;
  return sounding;
}

TEST(EffectsEngine, ShortDelayEchoesAtTheDelayWordAndTheRightSideLaterByHwcf4) {
  struct Case {
    int preset;
    WORD hwcf4_high;
    std::vector<std::uint32_t> left, right;
    float second_echo;  // the left echo at twice the delay
  };
  // 0x0B06 = 2822 frames; HWCF4 0xE000 / 256 = 224 more on the right, 0x0006E000 / 256 = 1760.
  const Case cases[] = {
      {6, 0x0000, {2822}, {3046}, 0.0f},
      {6, 0x0006, {2822}, {4582}, 0.0f},
      {7, 0x0000, {2822, 5644}, {3046, 6092}, 750.0f},  // feedback 0xC0 / 256
  };
  for (const Case& c : cases) {
    emu::EffectsEngine engine;
    start_up(engine);
    set_chorus(engine, c.preset);
    engine.write_hwcf(4, 1, c.hwcf4_high);
    std::vector<float> out;
    const std::vector<std::uint32_t> left = sounding_frames(engine, Send::kChorus, 0, 7000, &out);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(out[2 * 2822], 1000.0f);
    if (c.left.size() > 1) {
      EXPECT_EQ(out[2 * 5644], c.second_echo);
    }
    emu::EffectsEngine again;
    start_up(again);
    set_chorus(again, c.preset);
    again.write_hwcf(4, 1, c.hwcf4_high);
    EXPECT_EQ(sounding_frames(again, Send::kChorus, 1, 7000, nullptr), c.right);
  }
}

TEST(EffectsEngine, DelayReverbEchoesItsLastReflectionAtTheSpanOfInit2Channel20) {
  // INIT2 ch 20 = 0x333A: (3 + 18) x 242 = 5082 frames; only the sixth reflection (0x72F4)
  // sounds, nothing enters the tail (INIT4 ch 31 = 0x9500), and the echo comes back at
  // INIT1 ch 5 = 0x70 / 256 of its level. The reverb runs on pairs of frames, so a click on
  // frame 0 (the pair 0-1) echoes on frames 5082-5084, strongest on 5083.
  emu::EffectsEngine engine;
  start_up(engine);
  set_reverb(engine, 6);
  std::vector<float> out;
  const std::vector<std::uint32_t> left = sounding_frames(engine, Send::kReverb, 0, 15000, &out);
  EXPECT_EQ(left, (std::vector<std::uint32_t>{5082, 5083, 5084, 10164, 10165, 10166}));
  EXPECT_EQ(out[2 * 5082], 0.5f * out[2 * 5083]);
  EXPECT_FLOAT_EQ(out[2 * 10165] / out[2 * 5083], 0x70 / 256.0f);
  // The sixth reflection leans right by INIT1 ch 7's low byte, 0xB5 of 0xFF.
  EXPECT_FLOAT_EQ(out[2 * 5083 + 1] / out[2 * 5083], 181.0f / 74.0f);
}

}  // namespace
