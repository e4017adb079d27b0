// A pass ends where the song ends or a row comes round again, pattern loops excepted: the
// tracker follows the tick engine through the player's flow hook, as the render does.
#include "host/pass_tracker.h"

#include <gtest/gtest.h>

#include <vector>

#include "player/player_hooks.h"
#include "player/player_state.h"
#include "player/tick_engine.h"
#include "support/module_builder.h"

namespace {

using test::Note;

// Runs the tick engine, consulting the tracker before each tick as the render's timer gate
// does, and telling it after each tick through the flow hook.
class SongRun {
 public:
  SongRun() {
    test::use_card_ports();
    test::reset_player_records();
    running = this;
    tick_flow_hook = [](TICKFLOW flow) { running->tracker.tick_flow(flow, play); };
  }
  ~SongRun() {
    tick_flow_hook = nullptr;
    running = nullptr;
  }

  // Ticks run until a tick would begin pass `passes` + 1; their count per pass.
  std::vector<int> ticks_per_pass(int passes, int limit = 100000) {
    std::vector<int> counts;
    int ticks = 0;
    for (int i = 0; i < limit; ++i) {
      if (tracker.starts_next_pass(play)) {
        counts.push_back(ticks);
        ticks = 0;
        if (static_cast<int>(counts.size()) == passes) return counts;
      }
      tracker.tick_runs(play);
      update_channels();
      ++ticks;
    }
    ADD_FAILURE() << "no pass end";
    return counts;
  }

  host::PassTracker tracker;

 private:
  static SongRun* running;
};

SongRun* SongRun::running = nullptr;

constexpr Note effect(BYTE command, BYTE data) { return Note{0, 0, command, data}; }

TEST(RenderPasses, AnUneventfulPatternIsOnePass) {
  test::FixtureModule module(4, {0});
  SongRun run;
  EXPECT_EQ(run.ticks_per_pass(2), (std::vector<int>{384, 384}));
}

TEST(RenderPasses, AJumpBackEndsThePassAtTheRowPlayedBefore) {
  test::FixtureModule module(4, {0, 1, 2});
  module.set(2, 0, 3, effect(11, 1));
  SongRun run;
  // Positions 0 and 1 whole, row 0 of position 2; the next pass begins at position 1, whose
  // rows (with position 2's first) are all that pass two holds.
  EXPECT_EQ(run.ticks_per_pass(2), (std::vector<int>{(64 + 64 + 1) * 6, (64 + 1) * 6}));
}

TEST(RenderPasses, PatternLoopRepetitionsBelongToThePass) {
  test::FixtureModule module(4, {0});
  module.set(0, 4, 0, effect(14, 0x60));
  module.set(0, 7, 1, effect(14, 0x62));
  SongRun run;
  // Rows 4 to 7 three times in all, and once more so in the second pass: the pattern end
  // clears the loop flag.
  EXPECT_EQ(run.ticks_per_pass(2), (std::vector<int>{(64 + 8) * 6, (64 + 8) * 6}));
}

TEST(RenderPasses, ASongEndEndsThePassWhereverTheNextOneBegins) {
  test::FixtureModule module(4, {0});
  module.set(0, 10, 2, effect(13, 0x16));
  SongRun run;
  // Rows 0-10, then the break passes the last position: the song ends and goes on at row 16,
  // which this pass never played. Pass two: rows 16-63, then the song ends again.
  EXPECT_EQ(run.ticks_per_pass(3), (std::vector<int>{11 * 6, 48 * 6, 11 * 6}));
}

TEST(RenderPasses, SpeedAndPatternDelayLengthenTheRows) {
  test::FixtureModule module(4, {0, 0});
  module.set(0, 0, 0, effect(15, 3));
  module.set(0, 1, 1, effect(14, 0xE2));
  SongRun run;
  // Speed 3 from row 0, row 1 twice as long; the second position repeats the pattern, so its
  // rows are new (another position). The song end puts speed 6 back for pass two, whose row 0
  // sets speed 3 again.
  EXPECT_EQ(run.ticks_per_pass(2), (std::vector<int>{2 * (64 * 3 + 3), 2 * (64 * 3 + 3)}));
}

TEST(RenderPasses, AJumpToItselfEndsThePassAtOnce) {
  test::FixtureModule module(4, {0, 1});
  module.set(1, 5, 0, effect(11, 1));
  SongRun run;
  EXPECT_EQ(run.ticks_per_pass(2), (std::vector<int>{(64 + 6) * 6, 6 * 6}));
}

}  // namespace
