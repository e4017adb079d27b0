// The player on the timer: play_init takes vector 08h and loads 23863, play_int chains to the
// system's routine every 65536 counts and acknowledges both controllers otherwise, slow tempos
// tick on every second interrupt, play_cleanup gives everything back; the hook on a timer load.
#include "player/timer_interrupt.h"

#include "pc/interrupt_state.h"
#include "platform/console.h"
#include "platform/interrupts.h"
#include "player/player_hooks.h"
#include "player/redraw_hook.h"
#include "player_fixture.h"
#include "support/recording_bus.h"

namespace {

using test::Note;
using Lines = std::vector<std::string>;

Lines out8_lines(const test::RecordingBus& recording) {
  Lines lines;
  for (const std::string& line : recording.lines())
    if (line.rfind("out8", 0) == 0) lines.push_back(line);
  return lines;
}

// The end-of-interrupt bytes only, leaving out timer loads.
Lines acknowledgements(const test::RecordingBus& recording) {
  Lines lines;
  for (const std::string& line : out8_lines(recording))
    if (line.rfind("out8 004", 0) != 0) lines.push_back(line);
  return lines;
}

const Lines both_end_of_interrupts = {"out8 00a0 20", "out8 0020 20"};
const Lines system_routine = {"out8 0020 20"};

class TimerInterrupt : public test::PlayerTest {
 protected:
  TimerInterrupt() { pc::reset_interrupt_state(); }
  ~TimerInterrupt() override { pc::reset_interrupt_state(); }
};

TEST(TempoDivisor, TellingTempos) {
  EXPECT_EQ(tempo_divisor(125), 23863u);
  EXPECT_EQ(tempo_divisor(255), 11697u);
  EXPECT_EQ(tempo_divisor(46), 64846u);
  EXPECT_EQ(tempo_divisor(150), 19886u);
  EXPECT_EQ(tempo_divisor(32), 93217u);
}

TEST_F(TimerInterrupt, PlayInitTakesTheVectorAndLoads23863) {
  test::RecordingBus recording;
  play_init();
  EXPECT_EQ(get_timer_vector(), &play_int);
  EXPECT_EQ(BIOSTimerHandler, &pc::system_timer_routine);
  EXPECT_EQ(out8_lines(recording), (Lines{"out8 0043 34", "out8 0040 37", "out8 0040 5d"}));
  EXPECT_EQ(clock_counter, 23863u);
  EXPECT_EQ(clock_ticks, 0u);
}

TEST_F(TimerInterrupt, At125BpmTheSystemRoutineRunsOnTicks3_6_9_11) {
  play_init();
  std::vector<int> chained;
  for (int tick = 1; tick <= 22; ++tick) {
    test::RecordingBus recording;
    pc::run_timer_vector();
    const Lines acks = acknowledgements(recording);
    if (acks == system_routine)
      chained.push_back(tick);
    else
      EXPECT_EQ(acks, both_end_of_interrupts) << tick;
  }
  EXPECT_EQ(chained, (std::vector<int>{3, 6, 9, 11, 14, 17, 20, 22}));
  EXPECT_EQ(pc::system_timer_ticks(), 8u);
  EXPECT_EQ(play.row, 3);
  EXPECT_EQ(play.tick, 4);
}

TEST_F(TimerInterrupt, TheSystemRoutineKeepsItsRateAtOtherTempos) {
  struct Case {
    BYTE bpm;
    std::vector<int> chained;
  };
  const Case cases[] = {{150, {4, 7, 10, 14}}, {255, {6, 12, 17, 23}}, {46, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}};
  for (const Case& c : cases) {
    play_init();
    clock_counter = tempo_divisor(c.bpm);
    std::vector<int> chained;
    for (int tick = 1; tick <= c.chained.back(); ++tick) {
      test::RecordingBus recording;
      pc::run_timer_vector();
      if (acknowledgements(recording) == system_routine) chained.push_back(tick);
    }
    EXPECT_EQ(chained, c.chained) << int{c.bpm};
    play_cleanup();
  }
}

TEST_F(TimerInterrupt, TheCursorIsKeptAcrossTheTick) {
  play_init();
  screen_update = [] { console_goto(70, 20); };
  console_goto(12, 7);
  pc::run_timer_vector();
  screen_update = nullptr;
  EXPECT_EQ(console_column(), 12);
  EXPECT_EQ(console_row(), 7);
}

TEST_F(TimerInterrupt, ASoftwareInterruptRunsAWholeTickAndCountsLikeATimerOne) {
  module.set_sample(1, 0x200004, 10000, 0x202715, 0x20271B, 64);
  module.set(0, 0, 0, Note{428, 1, 0, 0});
  play_init();
  test::RecordingBus recording;
  software_interrupt_08();
  software_interrupt_08();
  EXPECT_EQ(recording.lines().front(), "int08");
  EXPECT_EQ(play.tick, 2);
  EXPECT_EQ(clock_ticks, 2u * 23863);
  software_interrupt_08();
  EXPECT_EQ(clock_ticks, 3u * 23863 - 65536);
  EXPECT_EQ(pc::system_timer_ticks(), 1u);
}

TEST_F(TimerInterrupt, PlayCleanupLoads65536AndGivesTheVectorBack) {
  play_init();
  test::RecordingBus recording;
  play_cleanup();
  EXPECT_EQ(recording.lines(), (Lines{"out8 0043 34", "out8 0040 00", "out8 0040 00"}));
  EXPECT_EQ(get_timer_vector(), &pc::system_timer_routine);
}

// At 32 BPM the timer runs at 46608, half the divisor: every second timer interrupt ticks, the
// second after each load being the first; a software interrupt ticks and counts the full 93217.
TEST_F(TimerInterrupt, SlowTemposTickOnEverySecondTimerInterrupt) {
  module.set(0, 0, 0, Note{0, 0, 15, 0x20});  // 32 BPM
  module.set(0, 0, 1, Note{0, 0, 15, 1});     // speed 1: the next rows load nothing
  play_init();

  struct Step {
    bool software;
    int row_after;
    DWORD ticks_after;
    bool chained;
  };
  // clang-format off
  const Step steps[] = {
      {true, 1, 93217 - 65536, true},   // row 0 loads the timer with 46608
      {false, 1, 27681 + 46608 - 65536, true},
      {false, 2, 8753 + 46608, false},
      {false, 2, 55361 + 46608 - 65536, true},
      {true, 3, 36433 + 93217 - 65536, true},  // the alternation is left as it was
      {false, 4, 64114 + 46608 - 65536, true},
      {false, 4, 45186 + 46608 - 65536, true},
      {false, 5, 26258 + 46608 - 65536, true},
  };
  // clang-format on
  for (const Step& step : steps) {
    test::RecordingBus recording;
    if (step.software)
      software_interrupt_08();
    else
      pc::run_timer_vector();
    EXPECT_EQ(play.row, step.row_after);
    EXPECT_EQ(clock_ticks, step.ticks_after);
    EXPECT_EQ(acknowledgements(recording), step.chained ? system_routine : both_end_of_interrupts);
  }
  EXPECT_EQ(clock_counter, 93217u);
}

// A timer interrupt whose tick slows the tempo down already counts the halved 46608 the timer
// now runs at, as every later timer interrupt does.
TEST_F(TimerInterrupt, TheTimerInterruptThatSlowsTheTempoCountsTheHalvedDivisor) {
  module.set(0, 0, 0, Note{0, 0, 15, 0x20});  // 32 BPM
  module.set(0, 0, 1, Note{0, 0, 15, 1});     // speed 1
  play_init();

  struct Step {
    int row_after;
    DWORD ticks_after;
    bool chained;
  };
  // clang-format off
  const Step steps[] = {
      {1, 46608, false},                 // row 0 ticks at 125 BPM and loads 46608
      {1, 46608 + 46608 - 65536, true},  // no tick
      {2, 27680 + 46608 - 65536, true},  // row 1 ticks
  };
  // clang-format on
  for (const Step& step : steps) {
    test::RecordingBus recording;
    pc::run_timer_vector();
    EXPECT_EQ(play.row, step.row_after);
    EXPECT_EQ(clock_ticks, step.ticks_after);
    EXPECT_EQ(acknowledgements(recording), step.chained ? system_routine : both_end_of_interrupts);
  }
}

// What the next timer interrupt of the hardware does: at 125 BPM it ticks; at 32 BPM the
// first one after each load does not, then every second one does; a software interrupt
// leaves the alternation alone.
TEST_F(TimerInterrupt, NextInterruptTicksFollowsTheAlternation) {
  play_init();
  EXPECT_TRUE(next_interrupt_ticks());
  clock_counter = 93217;
  set_tick_timer();
  EXPECT_FALSE(next_interrupt_ticks());
  pc::run_timer_vector();
  EXPECT_TRUE(next_interrupt_ticks());
  pc::run_timer_vector();
  EXPECT_FALSE(next_interrupt_ticks());
  pc::run_timer_vector();
  EXPECT_TRUE(next_interrupt_ticks());
  software_interrupt_08();
  EXPECT_TRUE(next_interrupt_ticks());
  set_tick_timer();
  EXPECT_FALSE(next_interrupt_ticks());
}

// The timer takes its count with the high byte: the hook is called right before that write,
// and play_init calls it with play_int already on the vector.
TEST_F(TimerInterrupt, TheTimerLoadHookComesBeforeTheHighByte) {
  static test::RecordingBus* recording;
  static std::vector<Lines> seen;
  static std::vector<bool> vector_is_play_int;
  seen.clear();
  vector_is_play_int.clear();
  test::RecordingBus bus;
  recording = &bus;
  timer_load_hook = [] {
    seen.push_back(out8_lines(*recording));
    vector_is_play_int.push_back(get_timer_vector() == &play_int);
  };
  set_timer_divisor(0x1234);
  play_init();
  timer_load_hook = nullptr;
  const Lines first = {"out8 0043 34", "out8 0040 34"};
  const Lines second = {"out8 0043 34", "out8 0040 34", "out8 0040 12", "out8 0043 34", "out8 0040 37"};
  EXPECT_EQ(seen, (std::vector<Lines>{first, second}));
  EXPECT_EQ(vector_is_play_int, (std::vector<bool>{false, true}));
}

}  // namespace
