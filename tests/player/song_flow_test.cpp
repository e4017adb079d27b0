// The song flow, tick by tick: (pos, row, tick, speed, bpm, divisor) before every tick, and the
// timer loads, for fixtures that exercise speed and tempo, breaks, jumps, loops, pattern delay
// and the song end; and what the flow hook reports.
#include <tuple>

#include "player/player_hooks.h"
#include "player_fixture.h"
#include "support/recording_bus.h"

namespace {

using test::Note;
using State = std::tuple<int, int, int, int, int, DWORD>;  // pos, row, tick, speed, bpm, divisor
using States = std::vector<State>;
using Lines = std::vector<std::string>;

State now() { return {play.pos, play.row, play.tick, play.speed, play.bpm, clock_counter}; }

// The states of one row of `count` ticks.
void add_row(States& states, int pos, int row, int count, int speed = 2, int bpm = 150, DWORD divisor = 19886) {
  for (int tick = 0; tick < count; ++tick) states.emplace_back(pos, row, tick, speed, bpm, divisor);
}

States run(std::size_t count) {
  States states;
  for (std::size_t i = 0; i < count; ++i) {
    states.push_back(now());
    update_channels();
  }
  return states;
}

Lines timer_loads(const test::RecordingBus& recording) {
  Lines loads;
  for (const std::string& line : recording.lines())
    if (line.rfind("out8 004", 0) == 0) loads.push_back(line);
  return loads;
}

Lines load(const char* low, const char* high) {
  return {"out8 0043 34", std::string("out8 0040 ") + low, std::string("out8 0040 ") + high};
}

void append(Lines& to, const Lines& from) { to.insert(to.end(), from.begin(), from.end()); }

class SongFlow : public test::PlayerTest {
 protected:
  SongFlow() : PlayerTest(4, {0, 1, 2, 3, 1}) {}
};

TEST_F(SongFlow, OnePassThroughSpeedTempoLoopsDelaysBreaksJumpsAndTheEnd) {
  module.set(0, 0, 0, Note{0, 0, 15, 0x02});   // speed 2
  module.set(0, 0, 1, Note{0, 0, 15, 0x96});   // 150 BPM
  module.set(0, 1, 0, Note{0, 0, 14, 0x60});   // loop start
  module.set(0, 2, 0, Note{0, 0, 14, 0x62});   // loop twice more
  module.set(0, 3, 0, Note{0, 0, 14, 0xE3});   // row of 3 x 2 ticks
  module.set(0, 4, 0, Note{0, 0, 14, 0xE0});   // row of one tick
  module.set(0, 5, 0, Note{0, 0, 14, 0xE1});   // row of 2 ticks
  module.set(0, 6, 0, Note{0, 0, 13, 0x64});   // break to row 64: row 0 of the position after next
  module.set(2, 0, 0, Note{0, 0, 11, 0x00});   // jump to 0: not taken
  module.set(2, 1, 0, Note{0, 0, 11, 0x01});   // jump, lost to the break in the higher channel
  module.set(2, 1, 1, Note{0, 0, 13, 0x15});   // break to row 15 (decimal)
  module.set(3, 15, 0, Note{0, 0, 13, 0x00});  // break, lost to the jump to 0 above it
  module.set(3, 15, 1, Note{0, 0, 11, 0x00});
  module.set(3, 16, 0, Note{0, 0, 11, 0x04});  // jump to the last position (pattern 1, empty)

  States expected;
  add_row(expected, 0, 0, 1, 6, 125, 23863);
  expected.emplace_back(0, 0, 1, 2, 150, 19886);
  for (int pass = 0; pass < 3; ++pass) {
    add_row(expected, 0, 1, 2);
    add_row(expected, 0, 2, 2);
  }
  add_row(expected, 0, 3, 6);
  add_row(expected, 0, 4, 1);
  add_row(expected, 0, 5, 2);
  add_row(expected, 0, 6, 2);
  add_row(expected, 2, 0, 2);
  add_row(expected, 2, 1, 2);
  add_row(expected, 3, 15, 2);
  add_row(expected, 3, 16, 2);
  for (int row = 0; row < 64; ++row) add_row(expected, 4, row, 2);
  // The song starts again with speed 6 and 125 BPM, and its first row plays as before.
  add_row(expected, 0, 0, 1, 6, 125, 23863);
  expected.emplace_back(0, 0, 1, 2, 150, 19886);

  test::RecordingBus recording;
  EXPECT_EQ(run(expected.size()), expected);

  Lines loads;
  append(loads, load("ae", "4d"));  // 19886 on both ticks of the tempo's row
  append(loads, load("ae", "4d"));
  append(loads, load("37", "5d"));  // 23863 at the song end
  append(loads, load("ae", "4d"));
  append(loads, load("ae", "4d"));
  EXPECT_EQ(timer_loads(recording), loads);
}

TEST_F(SongFlow, AJumpBeyondTheEndRestartsTheSongAndASlowTempoLoadsHalfItsDivisor) {
  module.set(0, 0, 0, Note{0, 0, 11, 0x09});
  module.set(0, 0, 1, Note{0, 0, 15, 0x20});  // 32 BPM: 93217, above 16 bits

  States expected;
  add_row(expected, 0, 0, 1, 6, 125, 23863);
  for (int tick = 1; tick < 6; ++tick) expected.emplace_back(0, 0, tick, 6, 32, 93217);
  add_row(expected, 0, 0, 1, 6, 125, 23863);

  test::RecordingBus recording;
  EXPECT_EQ(run(expected.size()), expected);
  Lines loads;
  for (int tick = 0; tick < 6; ++tick) append(loads, load("10", "b6"));  // 46608
  append(loads, load("37", "5d"));
  append(loads, load("10", "b6"));
  EXPECT_EQ(timer_loads(recording), loads);
}

TEST_F(SongFlow, SpeedDataZeroChangesNothingAnd31And32AreSpeedAndTempo) {
  module.set(0, 0, 0, Note{0, 0, 15, 0x00});
  module.set(0, 1, 0, Note{0, 0, 15, 31});
  module.set(0, 2, 0, Note{0, 0, 15, 32});
  ticks(6);
  EXPECT_EQ(now(), (State{0, 1, 0, 6, 125, 23863}));
  ticks(1);
  EXPECT_EQ(now(), (State{0, 1, 1, 31, 125, 23863}));
  ticks(30);
  ticks(1);
  EXPECT_EQ(now(), (State{0, 2, 1, 31, 32, 93217}));
}

TEST_F(SongFlow, ARowLongerThan255TicksLasts255) {
  module.set(0, 0, 0, Note{0, 0, 15, 31});    // speed 31
  module.set(0, 0, 1, Note{0, 0, 14, 0xEF});  // pattern delay 15: 465 ticks asked
  ticks(254);
  EXPECT_EQ(now(), (State{0, 0, 254, 31, 125, 23863}));
  ticks(1);
  EXPECT_EQ(now(), (State{0, 1, 0, 31, 125, 23863}));
}

class LoopFlow : public test::PlayerTest {
 protected:
  LoopFlow() : PlayerTest(4, {0, 0}) {}
};

TEST_F(LoopFlow, ALoopPlaysOncePerPattern) {
  module.set(0, 4, 0, Note{0, 0, 14, 0x60});
  module.set(0, 7, 0, Note{0, 0, 14, 0x62});
  module.set(0, 8, 0, Note{0, 0, 13, 0x00});  // break to row 0 of the next position
  module.set(0, 0, 1, Note{0, 0, 15, 1});     // speed 1
  std::vector<int> rows;
  for (int i = 0; i < 1 + 4 + 3 * 4 + 1 + 8; ++i) {
    rows.push_back(play.row);
    update_channels();
  }
  // Rows 4 to 7 play three times. A break is no pattern end, so play.loop stays set and the
  // pattern's second position does not loop again.
  EXPECT_EQ(rows, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7, 4, 5, 6, 7, 8, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

// The hook hears every tick's end with `play` as the tick leaves it: the two loop-backs of
// rows 4-7, and the song end after the second position's break; every other tick reports
// nothing.
TEST_F(LoopFlow, TheFlowHookReportsLoopBacksAndTheSongEnd) {
  module.set(0, 4, 0, Note{0, 0, 14, 0x60});
  module.set(0, 7, 0, Note{0, 0, 14, 0x62});
  module.set(0, 8, 0, Note{0, 0, 13, 0x00});
  module.set(0, 0, 1, Note{0, 0, 15, 1});              // speed 1: one tick per row
  using Report = std::tuple<int, int, int, int, int>;  // tick, loop back, song end, pos, row after
  static std::vector<Report> reports;
  static int tick;
  reports.clear();
  tick = 0;
  tick_flow_hook = [](TICKFLOW flow) {
    if (flow.loopback != 0 || flow.songend != 0)
      reports.emplace_back(tick, flow.loopback, flow.songend, play.pos, play.row);
    ++tick;
  };
  ticks(1 + 4 + 3 * 4 + 1 + 8 + 1);
  tick_flow_hook = nullptr;
  EXPECT_EQ(tick, 27);
  EXPECT_EQ(reports, (std::vector<Report>{{7, 1, 0, 0, 4}, {11, 1, 0, 0, 4}, {25, 0, 1, 0, 0}}));
}

}  // namespace
