// The control loop fed from a scripted keyboard: every command of the key table with its
// edge cases, the exact transfers of the voice releases and the timer reload, the immediate
// tick, and every change and redraw made with interrupts held off.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "config/settings.h"
#include "hardware/effect_presets.h"
#include "hardware/fm_and_sends.h"
#include "hardware/register_access.h"
#include "loader/song.h"
#include "pc/break_signal.h"
#include "pc/interrupt_state.h"
#include "pc/keyboard_script.h"
#include "platform/interrupts.h"
#include "player/player_state.h"
#include "player/redraw_hook.h"
#include "screen/control_loop.h"
#include "support/chip_registers.h"
#include "support/recording_bus.h"

namespace {

// What the immediate tick saw.
struct TickSeen {
  // Copies of the play fields at the moment of the tick, which show what a command had set before
  // it ticked, not merely by the time gui() returned.
  BYTE pos, row, tick, loopstart, loopend, loopcount, loop;
  bool software;
};
std::vector<TickSeen> ticks;
int redraws = 0;
bool redraw_with_interrupts_on = false;

// Sits on the timer vector in place of the player, so the song does not move on and play stays as
// the command left it.
void tick_stand_in() {
  ticks.push_back({play.pos, play.row, play.tick, play.loopstart, play.loopend, play.loopcount, play.loop,
                   in_software_interrupt()});
}

void redraw_stand_in() {
  ++redraws;
  if (pc::interrupts_enabled()) redraw_with_interrupts_on = true;
}

// Notes every transfer made while interrupts were not held off.
class SectionCheck final : public pc::BusListener {
 public:
  // The listener is registered for exactly the lifetime of the object, so a SectionCheck must be
  // alive around the code it watches.
  SectionCheck() { pc::system_bus().add_listener(*this); }
  ~SectionCheck() override { pc::system_bus().remove_listener(*this); }
  void transfer(pc::Transfer, WORD, WORD) override {
    if (pc::interrupts_enabled()) ++outside;
  }
  int outside = 0;
};

// Voice 7, for example, gives "out16 0e22 00a7" followed by the release value.
std::vector<std::string> voice_release(int voice) {
  char pointer[32];
  std::snprintf(pointer, sizeof pointer, "out16 0e22 %04x", 0xA0 + voice);
  return {pointer, "out16 0a20 8070"};
}

// Records only what the action sends. Tests use it to get expected transfers from the hardware
// functions themselves, so they check which calls gui() makes and with what values, not the
// register contents.
template <typename Action>
std::vector<std::string> transfers_of(Action action) {
  test::RecordingBus bus;
  action();
  return bus.lines();
}

class ControlLoop : public ::testing::Test {
 protected:
  // Some tests call this again between cases, so it has to restore everything a command can
  // change. The values differ from the defaults, such as speed 3 and 140 BPM instead of 6 and 125,
  // so that an unwanted reset is noticed.
  void SetUp() override {
    pc::reset_interrupt_state();
    pc::clear_break();
    test::use_card_ports();
    song = SONG{};
    song.no_channel = 4;
    song.no_position = 10;
    play = PLAYSTATE{};
    play.pos = 3;
    play.row = 17;
    play.tick = 2;
    play.speed = 3;
    play.bpm = 140;
    play.loopstart = 8;
    play.loopend = 40;
    play.loopcount = 2;
    play.loop = 1;
    play.newpos = 7;
    play.newrow = 9;
    play.patterndelay = 2;
    for (CHANNEL& c : channel) c = CHANNEL{};
    // Differs from 23863, so a reload of the default divisor shows.
    clock_counter = 21309;
    config = CONFIG{10, 20, 2, 3};
    ticks.clear();
    redraws = 0;
    redraw_with_interrupts_on = false;
    set_timer_vector(tick_stand_in);
    screen_update = redraw_stand_in;
  }
  void TearDown() override {
    screen_update = nullptr;
    pc::reset_interrupt_state();
    pc::clear_break();
  }

  // Runs gui() on the keys (the script's end reads as Esc) and returns its transfers.
  std::vector<std::string> run(std::initializer_list<int> keys) {
    pc::KeyScript script;
    script.keys(keys);
    SectionCheck check;
    test::RecordingBus bus;
    gui();
    EXPECT_EQ(check.outside, 0) << "a transfer with interrupts on";
    EXPECT_FALSE(redraw_with_interrupts_on);
    // Each section that held interrupts off must have been closed again by the time gui() returns.
    EXPECT_TRUE(pc::interrupts_enabled());
    return bus.lines();
  }
};

TEST_F(ControlLoop, EscReturnsAtOnceWithoutRedraw) {
  pc::KeyScript script;
  script.keys({27, '1'});
  gui();
  EXPECT_EQ(redraws, 0);
  EXPECT_EQ(channel[0].mute, 0);
  // The '1' behind the Esc stays unread.
  EXPECT_EQ(script.codes_read(), 1U);
}

TEST_F(ControlLoop, EndOfInputCountsAsEsc) {
  EXPECT_TRUE(run({}).empty());
  EXPECT_EQ(redraws, 0);
}

TEST_F(ControlLoop, CodesWithoutCommandOnlyRedraw) {
  const PLAYSTATE before = play;
  const CONFIG settings = config;
  // Commands are case-sensitive, so 'C' and 'R' do nothing, and '9' and '0' lie outside the eight
  // mute keys. Each of the seven codes still costs one redraw.
  EXPECT_TRUE(run({'C', 'R', 'x', 0, '9', '0', 200}).empty());
  EXPECT_EQ(redraws, 7);
  EXPECT_EQ(std::memcmp(&play, &before, sizeof play), 0);
  EXPECT_EQ(config.ep1t, settings.ep1t);
  EXPECT_EQ(config.ep2t, settings.ep2t);
  EXPECT_EQ(config.ep1, settings.ep1);
  EXPECT_TRUE(ticks.empty());
}

// The order matters: the voices are released first, then the tick runs as a software interrupt
// with the new position already in place. Speed, tempo and the pending newpos and newrow are left
// alone.
TEST_F(ControlLoop, EnterGoesToTheNextPosition) {
  std::vector<std::string> expected;
  for (int i = 0; i < 4; ++i)
    for (const std::string& line : voice_release(i)) expected.push_back(line);
  expected.push_back("int08");
  EXPECT_EQ(run({13}), expected);
  EXPECT_EQ(play.pos, 4);
  ASSERT_EQ(ticks.size(), 1U);
  const TickSeen& seen = ticks[0];
  EXPECT_EQ(seen.pos, 4);
  EXPECT_EQ(seen.row, 0);
  EXPECT_EQ(seen.tick, 0);
  EXPECT_EQ(seen.loopstart, 0);
  EXPECT_EQ(seen.loopend, 63);
  EXPECT_EQ(seen.loopcount, 0);
  EXPECT_EQ(seen.loop, 0);
  EXPECT_TRUE(seen.software);
  EXPECT_EQ(play.speed, 3);
  EXPECT_EQ(play.bpm, 140);
  EXPECT_EQ(play.newpos, 7);
  EXPECT_EQ(play.newrow, 9);
  EXPECT_EQ(play.patterndelay, 2);
  EXPECT_EQ(clock_counter, 21309U);
  EXPECT_EQ(redraws, 1);
}

// Position 9 is the last of ten. Wrapping to 0 this way does not reset the tempo, unlike reaching
// 0 with Backspace.
TEST_F(ControlLoop, EnterAtTheLastPositionWrapsAndKeepsTheTempo) {
  play.pos = 9;
  run({13});
  EXPECT_EQ(play.pos, 0);
  ASSERT_EQ(ticks.size(), 1U);
  EXPECT_EQ(ticks[0].pos, 0);
  EXPECT_EQ(play.speed, 3);
  EXPECT_EQ(play.bpm, 140);
  EXPECT_EQ(clock_counter, 21309U);
}

// From 0 the position stays at 0 instead of wrapping to the end, and the tempo is reset all the
// same. The timer is reloaded after the releases and before the tick, low byte 37 first.
TEST_F(ControlLoop, BackspaceToPositionZeroResetsTheTempo) {
  for (BYTE start : {BYTE{0}, BYTE{1}}) {
    SetUp();
    play.pos = start;
    std::vector<std::string> expected;
    for (int i = 0; i < 4; ++i)
      for (const std::string& line : voice_release(i)) expected.push_back(line);
    for (const char* line : {"out8 0043 34", "out8 0040 37", "out8 0040 5d", "int08"}) expected.push_back(line);
    EXPECT_EQ(run({8}), expected) << "from " << int{start};
    EXPECT_EQ(play.pos, 0);
    EXPECT_EQ(play.speed, 6);
    EXPECT_EQ(play.bpm, 125);
    EXPECT_EQ(clock_counter, 0x5D37U);
    ASSERT_EQ(ticks.size(), 1U);
    EXPECT_EQ(ticks[0].row, 0);
    EXPECT_EQ(ticks[0].loopend, 63);
    EXPECT_EQ(play.newpos, 7);
  }
}

TEST_F(ControlLoop, BackspaceFurtherOnKeepsTheTempo) {
  std::vector<std::string> expected;
  for (int i = 0; i < 4; ++i)
    for (const std::string& line : voice_release(i)) expected.push_back(line);
  expected.push_back("int08");
  EXPECT_EQ(run({8}), expected);
  EXPECT_EQ(play.pos, 2);
  EXPECT_EQ(play.speed, 3);
  EXPECT_EQ(play.bpm, 140);
  EXPECT_EQ(clock_counter, 21309U);
  ASSERT_EQ(ticks.size(), 1U);
  EXPECT_EQ(ticks[0].pos, 2);
  EXPECT_EQ(ticks[0].loopcount, 0);
}

TEST_F(ControlLoop, TabSwitchesThePitchTable) {
  run({9});
  EXPECT_EQ(play.freq, 1);
  run({9});
  EXPECT_EQ(play.freq, 0);
  // Any non-zero value counts as on, so 5 goes to 0; flipping the lowest bit would give 4.
  play.freq = 5;
  run({9});
  EXPECT_EQ(play.freq, 0);
}

TEST_F(ControlLoop, MuteReleasesTheVoiceAndUnmuteDoesNothingElse) {
  EXPECT_EQ(run({'1'}), voice_release(0));
  EXPECT_EQ(channel[0].mute, 1);
  // The mute flag survives between calls of run(), so the same key now unmutes, and that sends
  // nothing.
  EXPECT_TRUE(run({'1'}).empty());
  EXPECT_EQ(channel[0].mute, 0);
  // Beyond the song's channels: the flag and a silent voice.
  EXPECT_EQ(run({'5'}), voice_release(4));
  EXPECT_EQ(channel[4].mute, 1);
  EXPECT_EQ(run({'8'}), voice_release(7));
  EXPECT_EQ(channel[7].mute, 1);
  EXPECT_TRUE(ticks.empty());
}

// reverb selects config.ep2 and the reverb send, otherwise config.ep1 and the chorus send; from
// and to are the level before and after the key.
struct LevelCase {
  int key;
  bool reverb;
  BYTE from;
  BYTE to;
};

// The plain keys step by 1 and the shifted ones by 5. A large step is cut off at the end of the
// range if at least 4 remain, so 251 goes to 255 and 4 to 0; closer to the end it shrinks to 1, so
// 252 goes to 253 and 3 to 2.
TEST_F(ControlLoop, LevelStepsAreHeldToTheirRangeAndAlwaysSent) {
  // clang-format off
  const LevelCase cases[] = {
      {'\'', false, 10, 11},  {'\'', false, 254, 255}, {'\'', false, 255, 255},
      {'"', false, 250, 255}, {'"', false, 251, 255},  {'"', false, 252, 253}, {'"', false, 255, 255},
      {'"', false, 0, 5},     {';', false, 1, 0},      {';', false, 0, 0},     {':', false, 3, 2},
      {':', false, 4, 0},     {':', false, 5, 0},      {':', false, 0, 0},     {':', false, 100, 95},
      {']', true, 10, 11},    {']', true, 255, 255},   {'}', true, 250, 255},  {'}', true, 252, 253},
      {'[', true, 0, 0},      {'[', true, 7, 6},       {'{', true, 4, 0},      {'{', true, 3, 2},
  };
  // clang-format on
  for (const LevelCase& c : cases) {
    // Also zeroes the redraw count, which is expected to be 1 for each case.
    SetUp();
    BYTE& level = c.reverb ? config.ep2 : config.ep1;
    level = c.from;
    const CONFIG before = config;
    const std::vector<std::string> seen = run({c.key});
    EXPECT_EQ(level, c.to) << char(c.key) << " from " << int{c.from};
    EXPECT_EQ(c.reverb ? config.ep1 : config.ep2, c.reverb ? before.ep1 : before.ep2);
    const std::vector<std::string> sends = transfers_of([&] {
      for (WORD i = 0; i < 4; ++i) c.reverb ? awe32SetReverbLevel(i, c.to) : awe32SetChorusLevel(i, c.to);
    });
    EXPECT_EQ(seen, sends) << char(c.key) << " from " << int{c.from};
    // Keeps the comparison above from passing on two empty lists, which matters where the level is
    // already at its limit and is sent regardless.
    EXPECT_FALSE(seen.empty());
    EXPECT_EQ(redraws, 1);
  }
}

// The number of sends follows song.no_channel, here 8 instead of the fixture's 4.
TEST_F(ControlLoop, LevelIsSentToEveryChannelOfTheSong) {
  song.no_channel = 8;
  const std::vector<std::string> seen = run({'\''});
  const std::vector<std::string> sends = transfers_of([] {
    for (WORD i = 0; i < 8; ++i) awe32SetChorusLevel(i, 11);
  });
  EXPECT_EQ(seen, sends);
}

// Types run from 0 to 12, so a step from 12 wraps to 0. Because the transfers must equal those of
// the preset alone, any additional send would fail the test.
TEST_F(ControlLoop, TypeStepsWrapAndProgramThePreset) {
  struct Case {
    int key;
    BYTE from;
    BYTE to;
  };
  for (const Case& c : {Case{'c', 12, 0}, Case{'c', 2, 3}, Case{'r', 12, 0}, Case{'r', 5, 6}}) {
    SetUp();
    BYTE& type = c.key == 'c' ? config.ep1t : config.ep2t;
    type = c.from;
    const std::vector<std::string> seen = run({c.key});
    EXPECT_EQ(type, c.to);
    const std::vector<std::string> preset =
        transfers_of([&] { c.key == 'c' ? awe32SetChorusType(c.to) : awe32SetReverbType(c.to); });
    EXPECT_EQ(seen, preset) << char(c.key) << " from " << int{c.from};
    EXPECT_EQ(config.ep1, 10);  // the level is not sent again
    EXPECT_EQ(config.ep2, 20);
  }
}

// The loop does not pair the two codes but looks each one up by itself, hence two redraws and a
// chorus level down from 10 to 9.
TEST_F(ControlLoop, AFunctionKeyIsTwoCodes) {
  run({0, 59});  // F1: the 0 does nothing, 59 is the semicolon
  EXPECT_EQ(config.ep1, 9);
  EXPECT_EQ(redraws, 2);
}

// A pending break wins over waiting keys, and gui() leaves it set, so its caller can still read
// which signal it was.
TEST_F(ControlLoop, ABreakBeforeTheLoopReturnsAtOnce) {
  pc::raise_break(SIGINT);
  pc::KeyScript script;
  script.keys({'1', '2'});
  gui();
  EXPECT_EQ(redraws, 0);
  EXPECT_EQ(channel[0].mute, 0);
  EXPECT_EQ(pc::break_signal(), SIGINT);
}

// The command of '1' and its redraw are completed despite the break; '2' is no longer obeyed.
TEST_F(ControlLoop, ABreakDuringTheLoopEndsIt) {
  pc::KeyScript script;
  script.keys({'1'}).break_at(0, SIGTERM).key('2');
  gui();
  EXPECT_EQ(channel[0].mute, 1);
  EXPECT_EQ(channel[1].mute, 0);
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(pc::break_signal(), SIGTERM);
}

}  // namespace
