// play_init's start values and the fixed set-up of voices 0 to 7.
#include "pc/interrupt_state.h"
#include "player/timer_interrupt.h"
#include "player_fixture.h"
#include "support/recording_bus.h"

#include <cstdio>
#include <cstring>

namespace {

using Lines = std::vector<std::string>;

// Builds the text of a 16-bit transfer as the recording spells it, with four hex digits each for
// port and value.
std::string line(const char* kind, unsigned port, unsigned value) {
  char text[32];
  std::snprintf(text, sizeof text, "%s %04x %04x", kind, port, value);
  return text;
}

// The transfers of one voice with pan `pan`, reverb send 200 and chorus send 32, on a bus
// where every read gives 0xFFFF.
Lines voice_setup(unsigned v, unsigned pan) {
  // Each row is a register base, a data port and a value. The voice number is added to the base,
  // so voice 3 turns the first row into "out16 0e22 00a3" and "out16 0a20 807f".
  const unsigned words[][3] = {{0xA0, 0xA20, 0x807F}, {0x00, 0xE20, 0xE000}, {0xA0, 0xA20, 0x0080},
                               {0x60, 0x620, 0xFFFF}, {0x60, 0x622, 0x0000},  // VTFT, two halves
                               {0x80, 0xA20, 0},      {0x80, 0xA22, 0},      {0xC0, 0xA20, 0},
                               {0xC0, 0xA22, 0x7F7D}, {0xE0, 0xA20, 0x007F}, {0xA0, 0xA22, 0},
                               {0xE0, 0xA22, 0},      {0x40, 0xE20, 0},      {0x60, 0xE20, 0},
                               {0x80, 0xE20, 0x0080}, {0xA0, 0xE20, 0}};
  Lines lines;
  for (const auto& w : words) {
    const bool high_half = w[1] == 0x622;  // no pointer before the second half
    if (!high_half) lines.push_back(line("out16", 0xE22, w[0] + v));
    lines.push_back(line("out16", w[1], w[2]));
  }
  lines.push_back(line("out16", 0xE22, 0x20 + v));  // PTRX read
  lines.push_back(line("in16", 0x620, 0xFFFF));
  lines.push_back(line("in16", 0x622, 0xFFFF));
  lines.push_back(line("out16", 0xE22, 0x20 + v));  // PTRX: low byte kept, reverb send 200
  // The send of 200 is 0xC8 in the high byte; the low 0xFF comes from the 0xFFFF just read.
  lines.push_back(line("out16", 0x620, 0xC8FF));
  lines.push_back(line("out16", 0x622, 0x0000));
  lines.push_back(line("out16", 0xE22, 0xC0 + v));  // PSST: pan
  lines.push_back(line("out16", 0x620, 0));
  lines.push_back(line("out16", 0x622, pan << 8));
  lines.push_back(line("out16", 0xE22, 0xE0 + v));  // CSL: chorus send
  lines.push_back(line("out16", 0x620, 0));
  // The chorus send of 32 is 0x20, placed in the top byte.
  lines.push_back(line("out16", 0x622, 0x2000));
  return lines;
}

class PlayerStart : public test::PlayerTest {
 protected:
  explicit PlayerStart(BYTE channels = 4) : PlayerTest(channels) {
    pc::reset_interrupt_state();
    // The base fixture has already reset the records. Filling them with 0xA5 afterwards means a
    // field that play_init leaves alone reads as garbage instead of passing by chance.
    std::memset(channel, 0xA5, sizeof channel);
    std::memset(&play, 0xA5, sizeof play);
    // These sends of 32 and 200 are the ones voice_setup has built into its expected words.
    config = CONFIG{32, 200, 2, 4};
  }
  // Undoes the play_init that each test calls, so the timer vector is not left pointing at the
  // player.
  ~PlayerStart() override {
    play_cleanup();
    pc::reset_interrupt_state();
  }
};

TEST_F(PlayerStart, StartValues) {
  play_init();
  EXPECT_EQ(play.freq, 0);
  EXPECT_EQ(play.pos, 0);
  EXPECT_EQ(play.row, 0);
  EXPECT_EQ(play.tick, 0);
  EXPECT_EQ(play.speed, 6);
  EXPECT_EQ(play.bpm, 125);
  EXPECT_EQ(play.newpos, 0);
  EXPECT_EQ(play.pan, 255);
  // The delay multiplies the speed, so 1 is the neutral value: a row lasts 1 x 6 ticks.
  EXPECT_EQ(play.patterndelay, 1);
  EXPECT_EQ(play.loopstart, 0);
  EXPECT_EQ(play.loopend, 63);
  EXPECT_EQ(play.loopcount, 0);
  EXPECT_EQ(play.loop, 0);
  EXPECT_EQ(play.vwaveform, 0);
  // All eight channels get a pan, even though this song has only four.
  const DWORD pans[8] = {255, 0, 0, 255, 255, 0, 0, 255};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(channel[i].pan, pans[i]);
    EXPECT_EQ(channel[i].cutsample, 255);
    EXPECT_EQ(channel[i].mute, 0);
    EXPECT_EQ(channel[i].retrigtime, 0);
    EXPECT_EQ(channel[i].arpeggio, 0);
    EXPECT_EQ(channel[i].slidedes, 0);
  }
  EXPECT_EQ(clock_counter, 23863u);
  EXPECT_EQ(clock_ticks, 0u);
}

class PlayerStartEightChannels : public PlayerStart {
 protected:
  PlayerStartEightChannels() : PlayerStart(8) {}
};

// Serves the four- and the eight-channel song alike, since eight voices are set up in both cases.
void expect_voice_setups_then_the_timer() {
  test::RecordingBus recording;
  play_init();
  Lines expected;
  for (unsigned v = 0; v < 8; ++v) {
    const Lines voice = voice_setup(v, (v == 0 || v == 3 || v == 4 || v == 7) ? 255 : 0);
    expected.insert(expected.end(), voice.begin(), voice.end());
  }
  // The divisor 23863 is 0x5D37, sent low byte first.
  expected.insert(expected.end(), {"out8 0043 34", "out8 0040 37", "out8 0040 5d"});
  const Lines lines = recording.lines();
  // Without this check a short recording would put the start of the compared range before the
  // first line.
  ASSERT_GE(lines.size(), expected.size());
  // Only the tail is compared, 8 x 43 + 3 = 347 lines; whatever play_init sends earlier is not
  // judged here.
  EXPECT_EQ(Lines(lines.end() - static_cast<long>(expected.size()), lines.end()), expected);
}

TEST_F(PlayerStart, EveryVoiceGetsTheSameSetUpAfterTheEffectPresets) { expect_voice_setups_then_the_timer(); }

TEST_F(PlayerStartEightChannels, AnEightChannelSongGetsTheSameSetUp) { expect_voice_setups_then_the_timer(); }

}  // namespace
