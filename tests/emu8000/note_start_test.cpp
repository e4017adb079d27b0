// When a note the player starts begins to sound, and where in its sample, for two voices started
// on one row after different notes. The player starts a note with DCYSUSV 0x807F (release),
// PSST, CSL and CCCA (the new addresses, 11 transfers of 1 µs), and, once every set-up of the row
// is written, DCYSUSV 0xFF7F (ramp up); the pitch of the tick was written before all of them.
//
// A voice whose level held (its last note had simply run out of sample) is heard from the frame
// in which its new address is written: the release has had no engine visit to act on before the
// ramp takes it back. The address comes in two halves, the low one (bits 15-0) 1 µs before the
// high one (bits 23-16 and the controls); within one 64K-word page, as here, the low half alone
// already gives the new address, and the high half then leaves the voice where it has got to,
// so a voice whose halves fall in two frames is heard from the first of them. The written pitch
// applies at once, so from there the voice moves at the new pitch, from the fraction of a word
// its old note left: the start writes the address (CCCA), not the fraction (CPF's low half),
// which is a field of its own. So two such voices begin at most 1 frame apart (their address
// writes, 11 µs apart, fall in one frame of 22.7 µs or in two neighbouring ones), and each
// voice's phase at its first frame lies in [0, 1) word.
//
// A voice released to silence (its last note cut) instead rises by the ramp, which the envelope
// engine steps at its visits, every 32nd frame, the same frame for every voice: two such voices
// rise alike, frame by frame, unless a visit falls in the 2 µs between their two starts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "config/settings.h"
#include "hardware/emu8000_registers.h"
#include "hardware/register_access.h"
#include "host/machine.h"
#include "pc/io_bus.h"
#include "player/player_state.h"
#include "player/timer_interrupt.h"
#include "support/chip_registers.h"
#include "support/module_builder.h"
#include "support/module_run.h"

namespace {

// The frames (of the machine) in which the player writes voices 0 and 1 the halves of their new
// address (CCCA, the high half 1 µs after the low one) and starts them (DCYSUSV 0xFF7F), in order.
class StartWrites final : public pc::BusListener {
 public:
  explicit StartWrites(host::Machine& machine) : machine_(machine) { pc::system_bus().add_listener(*this); }
  ~StartWrites() override { pc::system_bus().remove_listener(*this); }
  StartWrites(const StartWrites&) = delete;
  StartWrites& operator=(const StartWrites&) = delete;

  void transfer(pc::Transfer kind, WORD port, WORD value) override {
    if (kind != pc::Transfer::out16) return;
    if (port == test::standard620.pointer) {
      pointer_ = value;
      return;
    }
    for (WORD v = 0; v < 2; ++v) {
      if (port == test::standard620.data1 && pointer_ == awe32Pointer(CCCA | v))
        address[v].push_back(machine_.frames());
      if (port == test::standard620.data2 && pointer_ == awe32Pointer(CCCA | v))
        address_high[v].push_back(machine_.frames());
      if (port == test::standard620.data1 && pointer_ == awe32Pointer(DCYSUSV | v) && value == 0xFF7F)
        start[v].push_back(machine_.frames());
    }
  }
  unsigned transfer_kinds() const override { return pc::transfer_bit(pc::Transfer::out16); }

  std::vector<std::uint64_t> address[2], address_high[2], start[2];

 private:
  host::Machine& machine_;
  WORD pointer_ = 0;
};

// A case: the new period of both voices, and the periods of their notes before.
struct Case {
  WORD period;
  WORD before_left, before_right;
};

// Channel 1 (voice 0, panned hard left) and channel 2 (voice 1, hard right) play one pair of rows
// for each case: on the first, sample 1 (24 words of square) and sample 2 (40 words of ramp),
// both without a loop, at the case's periods before (with `cut_before`, cut at tick 1); on the
// second both play `new_sample` at the case's period. A row is 6 ticks of 882 frames, 5292
// frames, so each row starts 12 frames further on in the engine's period of 32 than the one
// before. Without sends the left side is voice 0 and the right voice 1.
struct Played {
  std::vector<std::int16_t> heard;  // stereo, from machine frame `first` on
  std::uint64_t first = 0;
  std::vector<std::uint64_t> address[2], address_high[2], start[2];  // the second row of each pair's
  int at(std::uint64_t frame, int side) const { return heard[2 * (frame - first) + static_cast<unsigned>(side)]; }
};

Played play_rows(const std::vector<Case>& cases, const std::vector<BYTE>& new_sample, bool cut_before) {
  Played played;
  test::ModuleRunner runner;
  EXPECT_TRUE(runner.ready());
  if (!runner.ready()) return played;
  test::ModuleBytes file;
  file.song_length(1);
  file.sample(0, "square", 12, 0, 64, 0, 0);
  file.sample(1, "ramp", 20, 0, 64, 0, 0);
  file.sample(2, "new", static_cast<std::uint16_t>(new_sample.size() / 2), 0, 64, 0, 0);
  const test::Note cut{0, 0, 0xE, 0xC1};
  BYTE row = 0;
  for (const Case& c : cases) {
    file.cell(4, 0, row, 0, {c.before_left, 1, cut_before ? cut.effect : BYTE{0}, cut_before ? cut.data : BYTE{0}});
    file.cell(4, 0, row, 1, {c.before_right, 2, cut_before ? cut.effect : BYTE{0}, cut_before ? cut.data : BYTE{0}});
    file.cell(4, 0, static_cast<BYTE>(row + 1), 0, {c.period, 3});
    file.cell(4, 0, static_cast<BYTE>(row + 1), 1, {c.period, 3});
    row = static_cast<BYTE>(row + 2);
  }
  file.cell(4, 0, 63, 3, {});  // the whole pattern
  std::vector<BYTE> bytes;
  for (int k = 0; k < 24; ++k) bytes.push_back(static_cast<BYTE>(k % 4 < 2 ? 90 : -90));
  for (int k = 0; k < 40; ++k) bytes.push_back(static_cast<BYTE>(k * 5));
  file.append(bytes);
  file.append(new_sample);
  test::TemporaryDirectory directory;
  EXPECT_EQ(runner.load(directory.write("rows.mod", file.bytes()).c_str()), test::ModuleOutcome::played);

  config.ep1 = config.ep2 = 0;
  host::Machine& machine = runner.machine();
  machine.set_frame_sink([&](const std::int16_t* stereo, std::uint32_t frames) {
    played.heard.insert(played.heard.end(), stereo, stereo + 2 * frames);
  });
  machine.run_until_frame(machine.frames());
  played.heard.clear();
  played.first = machine.frames();
  {
    StartWrites writes(machine);
    play_init();
    machine.run_until_frame(played.first + (row + 1U) * 5292U);
    play_cleanup();
    for (int v = 0; v < 2; ++v)
      for (std::size_t n = 1; n < writes.address[v].size(); n += 2) {
        played.address[v].push_back(writes.address[v][n]);
        played.address_high[v].push_back(writes.address_high[v][n]);
        played.start[v].push_back(writes.start[v][n]);
      }
  }
  runner.unload();
  EXPECT_EQ(played.address[0].size(), cases.size());
  EXPECT_EQ(played.address[1].size(), cases.size());
  return played;
}

constexpr int left = 0, right = 1;

// Each new period after notes at a slow and a fast period, a fast and a middle one, two
// near-equal ones and two others, so that the fractions left behind differ.
const std::vector<Case> cases = {
    {113, 856, 226}, {113, 113, 428}, {113, 300, 301}, {113, 500, 140},  //
    {214, 856, 226}, {214, 113, 428}, {214, 300, 301}, {214, 500, 140},  //
    {428, 856, 226}, {428, 113, 428}, {428, 300, 301}, {428, 500, 140},  //
    {856, 856, 226}, {856, 113, 428}, {856, 300, 301}, {856, 500, 140},
};

// The new sample falls from full scale in a straight line: byte 127 - 2j at word j (j = 0 ... 127),
// each byte b a word of 128 b, played at a quarter: word j sounds as 32 (127 - 2j).
//
// Onset. The word before the sample is the silence after the one before, so at fraction 0 the
// first frame (w[-1] + 4 w[0] + w[1]) / 6 is (0 + 4 x 127 + 125) / 6 x 32 = 3376, and more at a
// later fraction: the voice goes from silence to 3376 of 4064 or more at once (a percent less if
// an engine visit between the release and the address has let the level begin to slew down by
// the release's first step, 3.1 dB, at 1/64 of the gap a frame), in the frame in which its
// address is written.
//
// Phase. The B-spline leaves a straight line as it is, so once its four words are all on the line
// a frame at position x (words past the first) sounds as 32 (127 - 2x), which is 0 at x = 63.5.
// At the new pitch of p words a frame, the line crosses 0 at k frames after the first one where
// 63.5 = phase + k p; p = 3546895 / (period x 44100), 0.71176 at 113, 0.37583 at 214, 0.18792 at
// 428, 0.093958 at 856 (the pitch table's steps are within 0.03 % of these: 0.02 words at the
// crossing). k is found between the two frames on either side of 0.
//
// With the new pitch waiting for the engine's next visit (up to 31 frames), the voice would move
// at its old note's pitch until then: the phase found would be off by those frames times the two
// pitches' difference (up to 19 words after a note at 856), and the voices apart by as much. With
// the high half of the address setting its low half again, a voice whose halves fall in two
// frames would start over at the second, a word back once its first frame had passed one.
TEST(NoteStart, VoicesWhoseLevelHeldBeginAtTheirAddressWritesAtTheFractionsTheyKept) {
  std::vector<BYTE> ramp;
  for (int j = 0; j < 128; ++j) ramp.push_back(static_cast<BYTE>(127 - 2 * j));
  const Played played = play_rows(cases, ramp, false);
  ASSERT_EQ(played.address[left].size(), cases.size());
  ASSERT_EQ(played.address[right].size(), cases.size());
  int halves_apart = 0;
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    const double pitch = 3546895.0 / (c.period * 44100.0);
    std::uint64_t onset[2] = {};
    for (int side : {left, right}) {
      SCOPED_TRACE(testing::Message() << "period " << c.period << " after " << c.before_left << "/" << c.before_right
                                      << (side == left ? ", left" : ", right"));
      const std::uint64_t written = played.address[side][n];
      if (played.address_high[side][n] != written) ++halves_apart;
      std::uint64_t t = written - 200;
      while (played.at(t, side) == 0 && t < written + 200) ++t;
      onset[side] = t;
      EXPECT_EQ(onset[side], written);
      EXPECT_GE(played.at(t, side), 3340);
      std::uint64_t z = t;
      while (!(played.at(z, side) > 0 && played.at(z + 1, side) <= 0) && z < t + 1000) ++z;
      const double y0 = played.at(z, side), y1 = played.at(z + 1, side);
      const double k = static_cast<double>(z - t) + y0 / (y0 - y1);
      const double phase = 63.5 - k * pitch;
      EXPECT_GE(phase, -0.03);
      EXPECT_LT(phase, 1.03);
    }
    EXPECT_LE(std::llabs(static_cast<long long>(onset[right] - onset[left])), 1) << "period " << c.period;
  }
  // The rows have voices whose address halves fall in two frames (two of the 32, as they fall).
  EXPECT_GT(halves_apart, 0);
}

// The new sample holds full scale, so that both voices play the same words from their first
// frames on whatever their fractions: two voices whose level rises alike sound alike.
//
// Both notes before are cut, so each new note rises from silence by the ramp, stepped at the
// engine's visits: every frame whose number is a multiple of 32, for every voice. A start written
// in frame f takes its first step at the first such frame from f on; the two starts are one
// transfer pair (2 µs) apart, so they share that visit, and the right side is then the left one
// frame by frame, unless a visit falls between them (then it is the left 32 frames later).
TEST(NoteStart, VoicesReleasedToSilenceRiseFromTheSameEngineVisit) {
  const std::vector<BYTE> held(2048, 127);
  const Played played = play_rows(cases, held, true);
  ASSERT_EQ(played.start[left].size(), cases.size());
  ASSERT_EQ(played.start[right].size(), cases.size());
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(testing::Message() << "period " << c.period << " after " << c.before_left << "/" << c.before_right);
    auto first_visit = [](std::uint64_t f) { return (f + 31) / 32 * 32; };
    const std::uint64_t from = played.start[left][n] - 100;
    const std::uint64_t lag = first_visit(played.start[right][n]) - first_visit(played.start[left][n]);
    ASSERT_TRUE(lag == 0 || lag == 32);
    int differ = 0;
    std::uint64_t onset = 0;
    for (std::uint64_t f = from; f < from + 1500; ++f) {
      if (played.at(f, left) != played.at(f + lag, right)) ++differ;
      if (onset == 0 && played.at(f, left) != 0) onset = f;
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(onset, first_visit(played.start[left][n]));
  }
}

}  // namespace
