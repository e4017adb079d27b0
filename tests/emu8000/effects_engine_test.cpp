// The chorus and reverb processors, driven by the register words the program's own routines
// write: every preset must sound, each differently; silence in must mean nothing added; the
// output must be the same for the same words and input however the frames are split into calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "emu8000/effects_engine.h"
#include "hardware/card_setup.h"
#include "hardware/effect_presets.h"
#include "pc/io_bus.h"
#include "support/test_board.h"

namespace {

// An engine of the test's own, set up as the program sets up the card: the words its routines
// write to the effects engine's registers (INIT1-4, HWCF4-7) are taken from the bus as they
// pass, while the card's own chip answers the rest.
class ProgrammedEngine final : public pc::BusListener {
 public:
  ProgrammedEngine() {
    emu::ChipOptions options;
    options.dram_words = 0x1000;
    board_ = std::make_unique<test::Board>(options);
    pc::system_bus().add_listener(*this);
    EXPECT_EQ(awe32Detect(0x620), 0);
    EXPECT_EQ(awe32InitHardware(), 0);
  }
  ~ProgrammedEngine() override { pc::system_bus().remove_listener(*this); }
  ProgrammedEngine(const ProgrammedEngine&) = delete;
  ProgrammedEngine& operator=(const ProgrammedEngine&) = delete;

  emu::EffectsEngine& engine() { return engine_; }
  void chorus(int type) { awe32SetChorusType(static_cast<BYTE>(type)); }
  void reverb(int type) { awe32SetReverbType(static_cast<BYTE>(type)); }

  unsigned transfer_kinds() const override { return pc::transfer_bit(pc::Transfer::out16); }
  void transfer(pc::Transfer, WORD port, WORD value) override {
    if (port == 0xE22) pointer_ = value;
    if (port != 0xA20 && port != 0xA22) return;
    const int reg = pointer_ >> 5 & 7, ch = pointer_ & 31, high = port == 0xA22 ? 1 : 0;
    // Register 2 holds INIT1 (Data 1) and INIT2 (Data 2), register 3 INIT3 and INIT4; HWCF4-7
    // are doublewords at register 1, channels 9, 10, 13 and 14.
    if (reg == 2 || reg == 3) engine_.write_init(2 * (reg - 2) + 1 + high, ch, value);
    constexpr int hwcf_channels[4] = {9, 10, 13, 14};
    for (int k = 0; k < 4; ++k)
      if (reg == 1 && ch == hwcf_channels[k]) engine_.write_hwcf(4 + k, high, value);
  }

 private:
  std::unique_ptr<test::Board> board_;
  WORD pointer_ = 0;
  emu::EffectsEngine engine_;
};

// An effect's input (the voices' sends are mono), and its output, left and right.
using Input = std::vector<float>;
using Signal = std::array<std::vector<float>, 2>;

Signal silence(std::uint32_t frames) { return {std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)}; }

// A burst of `burst` frames of noise, then silence, `frames` frames in all.
Input noise_burst(std::uint32_t burst, std::uint32_t frames) {
  Input samples(frames, 0.0f);
  std::uint32_t seed = 12345;
  for (std::uint32_t i = 0; i < burst; ++i) {
    seed = seed * 1664525u + 1013904223u;
    samples[i] = static_cast<float>(static_cast<int>(seed >> 18) - 8192);
  }
  return samples;
}

// Frames [at, at + n) of `in` through both sends (or silence) added into `out`.
void process(emu::EffectsEngine& engine, const Input* chorus, const Input* reverb, Signal& out, std::uint32_t at,
             std::uint32_t n) {
  static const Input quiet(1 << 17, 0.0f);
  const Input& c = chorus ? *chorus : quiet;
  const Input& r = reverb ? *reverb : quiet;
  float* const to[2] = {out[0].data() + at, out[1].data() + at};
  engine.process_planes(c.data() + at, r.data() + at, to, n);
}

enum class Send { kChorus, kReverb };

Signal wet(emu::EffectsEngine& engine, Send send, const Input& input) {
  const auto frames = static_cast<std::uint32_t>(input.size());
  Signal out = silence(frames);
  process(engine, send == Send::kChorus ? &input : nullptr, send == Send::kReverb ? &input : nullptr, out, 0, frames);
  return out;
}

bool any_sound(const Signal& out) {
  for (const auto& side : out)
    for (float v : side)
      if (v != 0.0f) return true;
  return false;
}

// The energy of a - b against that of the louder of the two, in dB.
double difference_db(const Signal& a, const Signal& b) {
  double apart = 0, energy_a = 0, energy_b = 0;
  for (int side = 0; side < 2; ++side) {
    for (std::size_t i = 0; i < a[side].size(); ++i) {
      const double x = a[side][i], y = b[side][i];
      apart += (x - y) * (x - y);
      energy_a += x * x;
      energy_b += y * y;
    }
  }
  return 10.0 * std::log10(apart / std::max(energy_a, energy_b));
}

// Every preset sounds, and every two differ by more than a small change of level would.
void expect_all_distinct(Send send, std::uint32_t frames) {
  const Input input = noise_burst(256, frames);
  std::vector<Signal> outputs;
  for (int type = 0; type < 13; ++type) {
    ProgrammedEngine card;
    if (send == Send::kChorus)
      card.chorus(type);
    else
      card.reverb(type);
    outputs.push_back(wet(card.engine(), send, input));
    EXPECT_TRUE(any_sound(outputs.back())) << "preset " << type;
  }
  for (int a = 0; a < 13; ++a)
    for (int b = a + 1; b < 13; ++b) EXPECT_GT(difference_db(outputs[a], outputs[b]), -20.0) << a << " vs " << b;
}

TEST(EffectsEngine, EveryChorusPresetSoundsAndDiffersFromTheOthers) { expect_all_distinct(Send::kChorus, 8192); }

TEST(EffectsEngine, EveryReverbPresetSoundsAndDiffersFromTheOthers) { expect_all_distinct(Send::kReverb, 16384); }

TEST(EffectsEngine, StartUpWordsSoundAsReverbHall2AndChorus3) {
  const Input input = noise_burst(256, 16384);
  for (Send send : {Send::kChorus, Send::kReverb}) {
    ProgrammedEngine started;
    const Signal heard = wet(started.engine(), send, input);
    ProgrammedEngine programmed;
    programmed.reverb(4);
    programmed.chorus(2);
    EXPECT_EQ(heard, wet(programmed.engine(), send, input));
  }
}

TEST(EffectsEngine, SilentSendsLeaveTheOutputUntouched) {
  ProgrammedEngine card;
  card.chorus(12);
  card.reverb(11);
  Signal out = silence(5001);
  for (int side = 0; side < 2; ++side)
    for (std::size_t i = 0; i < out[side].size(); ++i) out[side][i] = i % 3 == 0 ? -0.0f : static_cast<float>(i + side);
  const Signal before = out;
  process(card.engine(), nullptr, nullptr, out, 0, 5000);
  process(card.engine(), nullptr, nullptr, out, 5000, 1);
  for (int side = 0; side < 2; ++side)
    for (std::size_t i = 0; i < out[side].size(); ++i)
      ASSERT_EQ(std::bit_cast<std::uint32_t>(out[side][i]), std::bit_cast<std::uint32_t>(before[side][i])) << i;
}

TEST(EffectsEngine, TailsDieAwayToExactlyNothing) {
  ProgrammedEngine card;
  card.chorus(12);  // the strongest chorus feedback
  card.reverb(12);  // the longest echo
  const std::uint32_t chunk = 44100;
  const Input burst = noise_burst(4096, chunk);
  Signal out = silence(chunk);
  process(card.engine(), &burst, &burst, out, 0, chunk);
  for (int second = 0; second < 20; ++second) process(card.engine(), nullptr, nullptr, out, 0, chunk);
  for (auto& side : out) std::fill(side.begin(), side.end(), -0.0f);
  process(card.engine(), nullptr, nullptr, out, 0, chunk);
  for (const auto& side : out)
    for (float v : side) ASSERT_EQ(std::bit_cast<std::uint32_t>(v), 0x80000000u);
}

TEST(EffectsEngine, SameWordsAndInputGiveTheSameOutputHoweverTheFramesAreSplit) {
  const std::uint32_t frames = 30000;
  const Input input = noise_burst(3000, frames);
  ProgrammedEngine whole, pieces;
  for (auto* card : {&whole, &pieces}) {
    card->chorus(4);
    card->reverb(3);
  }
  Signal out_whole = silence(frames), out_pieces = silence(frames);
  process(whole.engine(), &input, &input, out_whole, 0, frames);
  const std::uint32_t sizes[] = {1, 7, 64, 65, 1000, 4095};
  for (std::uint32_t at = 0, k = 0; at < frames; ++k) {
    const std::uint32_t n = std::min(sizes[k % 6], frames - at);
    process(pieces.engine(), &input, &input, out_pieces, at, n);
    at += n;
  }
  for (int side = 0; side < 2; ++side)
    for (std::uint32_t f = 0; f < frames; ++f)
      ASSERT_EQ(std::bit_cast<std::uint32_t>(out_whole[side][f]), std::bit_cast<std::uint32_t>(out_pieces[side][f]))
          << side << " " << f;
  EXPECT_TRUE(any_sound(out_whole));
}

// Words written between calls reach the output at the same frame whether the blocks around
// them are played whole or in pieces (the words are written on block boundaries here).
TEST(EffectsEngine, WordsWrittenBetweenCallsActAlikeHoweverTheFramesAreSplit) {
  const std::uint32_t frames = 24064, between = 47 * 64;
  const Input input = noise_burst(frames, frames);
  Signal outs[2] = {silence(frames), silence(frames)};
  const std::uint32_t sizes[] = {1, 7, 64, 65, 1000};
  for (int split = 0; split < 2; ++split) {
    ProgrammedEngine card;
    for (std::uint32_t at = 0, k = 0; at < frames; ++k) {
      if (at % between == 0) {
        card.chorus(static_cast<int>(at / between) % 13);
        card.reverb(static_cast<int>(at / between + 5) % 13);
      }
      const std::uint32_t next = (at / between + 1) * between;
      const std::uint32_t n = split ? std::min(sizes[k % 5], next - at) : next - at;
      process(card.engine(), &input, &input, outs[split], at, n);
      at += n;
    }
  }
  for (int side = 0; side < 2; ++side)
    for (std::uint32_t f = 0; f < frames; ++f)
      ASSERT_EQ(std::bit_cast<std::uint32_t>(outs[0][side][f]), std::bit_cast<std::uint32_t>(outs[1][side][f]))
          << side << " " << f;
  EXPECT_TRUE(any_sound(outs[0]));
}

// A click of 1000 at frame 0; the frames (left or right) where the output is not 0.
std::vector<std::uint32_t> sounding_frames(emu::EffectsEngine& engine, Send send, int side, std::uint32_t frames,
                                           Signal* out_kept) {
  Input input(frames, 0.0f);
  input[0] = 1000.0f;
  const Signal out = wet(engine, send, input);
  std::vector<std::uint32_t> sounding;
  for (std::uint32_t f = 0; f < frames; ++f)
    if (out[side][f] != 0.0f) sounding.push_back(f);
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
  // Short Delay's delay word is 0x0B06 = 2822 frames; its HWCF4 0xE000 / 256 = 224 more on
  // the right, 0x0006E000 / 256 = 1760.
  // clang-format off
  const Case cases[] = {
      {6, 0x0000, {2822}, {3046}, 0.0f},
      {6, 0x0006, {2822}, {4582}, 0.0f},
      {7, 0x0000, {2822, 5644}, {3046, 6092}, 750.0f},  // with feedback 0xC0 / 256
  };
  // clang-format on
  for (const Case& c : cases) {
    ProgrammedEngine card;
    card.chorus(c.preset);
    card.engine().write_hwcf(4, 1, c.hwcf4_high);
    Signal out;
    const std::vector<std::uint32_t> left = sounding_frames(card.engine(), Send::kChorus, 0, 7000, &out);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(out[0][2822], 1000.0f);
    if (c.left.size() > 1) {
      EXPECT_EQ(out[0][5644], c.second_echo);
    }
    ProgrammedEngine again;
    again.chorus(c.preset);
    again.engine().write_hwcf(4, 1, c.hwcf4_high);
    EXPECT_EQ(sounding_frames(again.engine(), Send::kChorus, 1, 7000, nullptr), c.right);
  }
}

TEST(EffectsEngine, DelayReverbEchoesItsLastReflectionAtTheSpanOfInit2Channel20) {
  // The Delay preset: INIT2 ch 20 = 0x333A: (3 + 18) x 242 = 5082 frames; only the sixth
  // reflection (0x72F4) sounds, nothing enters the tail (INIT4 ch 31 = 0x9500), and the echo
  // comes back at INIT1 ch 5 = 0x70 / 256 of its level. The reverb runs on pairs of frames, so
  // a click on frame 0 (the pair 0-1) echoes on frames 5082-5084, strongest on 5083.
  ProgrammedEngine card;
  card.reverb(6);
  Signal out;
  const std::vector<std::uint32_t> left = sounding_frames(card.engine(), Send::kReverb, 0, 15000, &out);
  EXPECT_EQ(left, (std::vector<std::uint32_t>{5082, 5083, 5084, 10164, 10165, 10166}));
  EXPECT_EQ(out[0][5082], 0.5f * out[0][5083]);
  EXPECT_FLOAT_EQ(out[0][10165] / out[0][5083], 0x70 / 256.0f);
  // The sixth reflection leans right by INIT1 ch 7's low byte, 0xB5 of 0xFF.
  EXPECT_FLOAT_EQ(out[1][5083] / out[0][5083], 181.0f / 74.0f);
}

}  // namespace
