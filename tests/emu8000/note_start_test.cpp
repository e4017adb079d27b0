// Two voices the player starts on one row begin together, whatever notes they played before: the
// pitch the player writes for the new note takes effect at the next frame, as the note's new
// address does, not at the envelope engine's next visit to the voice (which would play the new
// note's first frames at the old note's pitch, for up to 31 frames).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/settings.h"
#include "host/machine.h"
#include "player/player_hooks.h"
#include "player/player_state.h"
#include "player/timer_interrupt.h"
#include "support/module_builder.h"
#include "support/module_run.h"

namespace {

// The machine frame at the end of each tick that started a row, by row.
std::vector<std::uint64_t> row_frames;
void note_row(TICKFLOW) {
  if (play.tick == 1) row_frames.push_back(host::Machine::current()->frames());
}

// The lag (frames, -20 to 20) at which `right` best matches `left` over [from, from + n).
int best_lag(const std::vector<std::int16_t>& stereo, std::size_t from, std::size_t n) {
  int best = 0;
  double best_score = -1;
  for (int lag = -20; lag <= 20; ++lag) {
    double product = 0, left_energy = 0, right_energy = 0;
    for (std::size_t i = from; i < from + n; ++i) {
      const double l = stereo[2 * i], r = stereo[2 * (i + static_cast<std::size_t>(lag)) + 1];
      product += l * r;
      left_energy += l * l;
      right_energy += r * r;
    }
    const double score = product / std::sqrt(left_energy * right_energy);
    if (score > best_score) {
      best_score = score;
      best = lag;
    }
  }
  return best;
}

// Channel 1 (panned left) and channel 2 (right) play sample 1, a low tone, at periods 856 and
// 226 on the even rows, and both sample 2, a noise loop, at period 113 on the odd rows. A row is
// 6 ticks of 882 frames, so the odd rows' notes fall 12 frames further on in the engine's period
// of 32 each time. Without sends, the left side is the one voice and the right the other, and
// the lag at which they match is how far apart they began: at most the frame that may fall
// between the two voices' writes, and the fraction of a word that each keeps from its old note
// (the note's start writes the address, not the fraction), under 1.5 frames at period 113, 0.71
// words a frame. With the pitch waiting for the engine's visit, each frame before it adds 0.37
// frames to the lag.
TEST(NoteStart, TwoVoicesStartedOnOneRowAfterDifferentNotesBeginTogether) {
  test::ModuleRunner runner;
  ASSERT_TRUE(runner.ready());
  test::ModuleBytes file;
  file.song_length(1);
  file.sample(0, "tone", 32, 0, 64, 0, 32);
  file.sample(1, "noise", 4000, 0, 64, 0, 4000);
  for (BYTE row = 0; row < 8; ++row) {
    const bool odd = row % 2 != 0;
    file.cell(4, 0, row, 0, {static_cast<WORD>(odd ? 113 : 856), static_cast<BYTE>(odd ? 2 : 1)});
    file.cell(4, 0, row, 1, {static_cast<WORD>(odd ? 113 : 226), static_cast<BYTE>(odd ? 2 : 1)});
  }
  file.cell(4, 0, 63, 3, {});  // the whole pattern
  std::vector<BYTE> tone;
  for (int k = 0; k < 64; ++k) tone.push_back(static_cast<BYTE>(k < 32 ? 60 : -60));
  file.append(tone);
  std::uint32_t seed = 5;
  for (int k = 0; k < 8000; ++k) {
    seed = seed * 1664525U + 1013904223U;
    file.append({static_cast<BYTE>(seed >> 24)});
  }
  test::TemporaryDirectory directory;
  ASSERT_EQ(runner.load(directory.write("rows.mod", file.bytes()).c_str()), test::ModuleOutcome::played);

  config.ep1 = config.ep2 = 0;
  std::vector<std::int16_t> heard;  // from machine frame `first` on
  host::Machine& machine = runner.machine();
  machine.set_frame_sink([&](const std::int16_t* stereo, std::uint32_t frames) {
    heard.insert(heard.end(), stereo, stereo + 2 * frames);
  });
  machine.run_until_frame(machine.frames());
  heard.clear();
  row_frames.clear();
  tick_flow_hook = &note_row;
  const std::uint64_t first = machine.frames();
  play_init();
  machine.run_until_frame(first + 9 * 6 * 882);
  play_cleanup();
  tick_flow_hook = nullptr;
  runner.unload();

  ASSERT_GE(row_frames.size(), 8U);
  for (std::size_t row = 1; row < 8; row += 2) {
    const std::size_t from = static_cast<std::size_t>(row_frames[row] - first) + 100;
    EXPECT_LE(std::abs(best_lag(heard, from, 3000)), 2) << "row " << row;
  }
}

}  // namespace
