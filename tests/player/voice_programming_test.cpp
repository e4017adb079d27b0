// The voice writes of a tick: pitch and attenuation of every channel, the set-up and start of
// the due notes, cuts, delays, retriggers and mute, read back from the bus.
#include "player/voice_programming.h"

#include "player_fixture.h"
#include "support/recording_bus.h"
#include "voice_events.h"

namespace {

using test::Note;
using Lines = std::vector<std::string>;

// Sample 1 has a length, loop points and volume 64. Sample 2 has length 0 and volume 20, for the
// test in which a named sample must not start.
class VoiceProgramming : public test::PlayerTest {
 protected:
  VoiceProgramming() {
    module.set_sample(1, 0x200004, 10000, 0x202715, 0x20271B, 64);
    module.set_sample(2, 0x202720, 0, 0, 0, 20);
  }

  // The (row, tick) of every write of `value` to DCYSUSV of voice 0 over `count` ticks.
  static std::vector<std::pair<int, int>> dcysusv_ticks(int count, const std::string& value) {
    std::vector<std::pair<int, int>> when;
    for (int i = 0; i < count; ++i) {
      // Row and tick are read before update_channels() because that call moves them on; read
      // afterwards, a write would be credited to the next tick. The recording is new for each
      // pass, so its events belong to this tick alone.
      const int row = play.row;
      const int tick = play.tick;
      test::RecordingBus recording;
      update_channels();
      for (const std::string& e : test::voice_events(recording, "DCYSUSV"))
        if (e == "v0 DCYSUSV " + value) when.emplace_back(row, tick);
    }
    return when;
  }
};

// The whole list is compared, so the order counts too: pitch and attenuation of all four channels,
// then the set-up of the one voice with a note, then its start. A 32-bit register goes out low
// half first; CCCA 00200004 is 0004 at 0A20 followed by 0020 at 0A22.
TEST_F(VoiceProgramming, ANoteStartIsTheseTransfers) {
  module.set(0, 0, 0, Note{428, 1, 0, 0});
  test::RecordingBus recording;
  update_channels();
  // clang-format off
  const Lines expected = {
      // voice 0: pitch of period 428, volume 64
      "out16 0e22 0000", "out16 0e20 b969", "out16 0e22 0020", "out16 0e20 ff00",
      // voices 1 to 3: period 0 is held to 113, volume 0 is silence
      "out16 0e22 0001", "out16 0e20 d826", "out16 0e22 0021", "out16 0e20 ffff",
      "out16 0e22 0002", "out16 0e20 d826", "out16 0e22 0022", "out16 0e20 ffff",
      "out16 0e22 0003", "out16 0e20 d826", "out16 0e22 0023", "out16 0e20 ffff",
      // set-up of voice 0: stop, PSST (pan 255, loop start), CSL (chorus 32, loop end), CCCA
      "out16 0e22 00a0", "out16 0a20 807f",
      "out16 0e22 00c0", "out16 0620 2715", "out16 0622 ff20",
      "out16 0e22 00e0", "out16 0620 271b", "out16 0622 2020",
      "out16 0e22 0000", "out16 0a20 0004", "out16 0a22 0020",
      // start
      "out16 0e22 00a0", "out16 0a20 ff7f"};
  EXPECT_EQ(recording.lines(), expected);
}

TEST_F(VoiceProgramming, PeriodAndVolumeAreHeldToTheirRanges) {
  // There are two separate limits. The stored period and volume are held to 113..856 and 0..64 and
  // written back, while the sums with vibrato and tremolo are held only for the output. In the
  // fourth case 113 - 10 still plays as 113, and 5 - 10 is silence (ffff) although the stored
  // volume stays 5.
  struct Case { std::int16_t period; std::int16_t vibrato; std::int16_t volume; std::int16_t tremolo;
                BYTE freq; int held_period; int held_volume; const char* ip; const char* ifatn; };
  const Case cases[] = {
      {100, 0, 32, 0, 0, 113, 32, "v0 IP d826", "v0 IFATN ff10"},
      {900, 0, 70, 0, 0, 856, 64, "v0 IP a969", "v0 IFATN ff00"},
      {428, 0, -5, 0, 1, 428, 0, "v0 IP b99f", "v0 IFATN ffff"},
      {113, -10, 5, -10, 0, 113, 5, "v0 IP d826", "v0 IFATN ffff"},
      {856, 20, 60, 10, 0, 856, 60, "v0 IP a969", "v0 IFATN ff00"},
      {428, 0, 63, 1, 0, 428, 63, "v0 IP b969", "v0 IFATN ff00"},
      {428, 0, 48, 0, 0, 428, 48, "v0 IP b969", "v0 IFATN ff07"},
  };
  // clang-format on
  for (const Case& c : cases) {
    channel[0].period = c.period;
    channel[0].vibrato = c.vibrato;
    channel[0].volume = c.volume;
    channel[0].tremolo = c.tremolo;
    play.freq = c.freq;
    test::RecordingBus recording;
    voice_update(0);
    EXPECT_EQ(test::voice_events(recording), (Lines{c.ip, c.ifatn})) << c.period << " " << c.volume;
    EXPECT_EQ(channel[0].period, c.held_period);
    EXPECT_EQ(channel[0].volume, c.held_volume);
  }
}

// With 4096 steps to the octave, 341 is one semitone, so one down and seven up (2387) raise the
// pitch word by 2046, six semitones.
TEST_F(VoiceProgramming, PitchAddsFinetuneAndArpeggioIn16Bits) {
  channel[0].period = 428;
  channel[0].finetune = -341;
  channel[0].arpeggio = 2387;
  test::RecordingBus recording;
  voice_update(0);
  EXPECT_EQ(test::voice_events(recording, "IP"), (Lines{"v0 IP c167"}));  // 47465 - 341 + 2387
}

// The first six ticks use up row 0, so the second run begins at row 1 with the channel unmuted.
// The note there has sample number 0 and is still expected to start.
TEST_F(VoiceProgramming, AMutedChannelIsStoppedAndLoadedButNotStarted) {
  module.set(0, 0, 0, Note{428, 1, 0, 0});
  module.set(0, 1, 0, Note{381, 0, 0, 0});
  channel[0].mute = 1;
  EXPECT_EQ(dcysusv_ticks(6, "ff7f"), (std::vector<std::pair<int, int>>{}));
  channel[0].mute = 0;
  EXPECT_EQ(dcysusv_ticks(6, "ff7f"), (std::vector<std::pair<int, int>>{{1, 0}}));
}

TEST_F(VoiceProgramming, RetriggerStartsTheNoteAgainWithinTheRow) {
  struct Case {
    BYTE x;
    std::vector<std::pair<int, int>> starts;
  };
  // The starts are not simply every x ticks: x = 1 adds none after tick 0, x = 2 adds every tick
  // from 2 on, and x = 3 adds only tick 4. The seventh tick is already row 1, which shows that
  // nothing carries over.
  const Case cases[] = {{1, {{0, 0}}}, {2, {{0, 0}, {0, 2}, {0, 3}, {0, 4}, {0, 5}}}, {3, {{0, 0}, {0, 4}}}};
  for (const Case& c : cases) {
    test::reset_player_records();
    module.set(0, 0, 0, Note{428, 1, 14, static_cast<BYTE>(0x90 | c.x)});
    EXPECT_EQ(dcysusv_ticks(7, "ff7f"), c.starts) << int{c.x};
  }
}

TEST_F(VoiceProgramming, RetriggerNeedsAPeriodInTheRow) {
  module.set(0, 0, 0, Note{428, 1, 0, 0});
  module.set(0, 1, 0, Note{0, 0, 14, 0x92});
  EXPECT_EQ(dcysusv_ticks(12, "ff7f"), (std::vector<std::pair<int, int>>{{0, 0}}));
}

// At six ticks a row, a delay of 8 is not reached in rows 0 and 1. It stays pending, and the plain
// note of row 1 does not start either. Row 2 sets speed 10, so tick 8 exists there and the single
// start falls on it; 22 ticks are 6 + 6 + 10.
TEST_F(VoiceProgramming, NoteDelayPastTheRowsEndWaitsForALongEnoughRow) {
  module.set(0, 0, 0, Note{428, 1, 14, 0xD8});
  module.set(0, 1, 0, Note{428, 1, 0, 0});
  module.set(0, 2, 0, Note{381, 1, 15, 10});
  EXPECT_EQ(dcysusv_ticks(22, "ff7f"), (std::vector<std::pair<int, int>>{{2, 8}}));
  EXPECT_EQ(channel[0].delaysample, 0);
}

// The 807f at tick 0 is the stop that belongs to the note's set-up. The cut itself waits for tick
// 9, which comes only in row 1 once the speed is 10. Afterwards 255 marks that no cut is pending.
TEST_F(VoiceProgramming, NoteCutPastTheRowsEndStaysPending) {
  module.set(0, 0, 0, Note{428, 1, 14, 0xC9});
  module.set(0, 1, 0, Note{0, 0, 15, 10});
  EXPECT_EQ(dcysusv_ticks(16, "807f"), (std::vector<std::pair<int, int>>{{0, 0}, {1, 9}}));
  EXPECT_EQ(channel[0].cutsample, 255);
}

// The first 807f is the set-up's stop, ff7f the start and the second 807f the cut.
TEST_F(VoiceProgramming, CutAtTickZeroStartsAndCutsInOneTick) {
  module.set(0, 0, 0, Note{428, 1, 14, 0xC0});
  test::RecordingBus recording;
  update_channels();
  EXPECT_EQ(test::voice_events(recording, "DCYSUSV"), (Lines{"v0 DCYSUSV 807f", "v0 DCYSUSV ff7f", "v0 DCYSUSV 807f"}));
}

// Row 1 names sample 2, whose length is 0: no stop and no start may be sent, yet the new period
// and that sample's volume do reach the voice.
TEST_F(VoiceProgramming, ASampleOfLengthZeroLeavesTheOldSoundAtTheNewPitch) {
  module.set(0, 0, 0, Note{428, 1, 0, 0});
  module.set(0, 1, 0, Note{381, 2, 0, 0});
  ticks(6);
  test::RecordingBus recording;
  update_channels();
  EXPECT_EQ(test::voice_events(recording, "DCYSUSV"), Lines{});
  // period 381: 57344 + 4096 log2(3546895 / (381 x 44100)), volume 20
  EXPECT_EQ(test::voice_events(recording, "IP")[0], "v0 IP bc18");
  EXPECT_EQ(test::voice_events(recording, "IFATN")[0], "v0 IFATN ff1b");
}

class EightChannels : public test::PlayerTest {
 protected:
  EightChannels() : PlayerTest(8) {}
};

TEST_F(EightChannels, AllSetUpsComeBeforeTheFirstStart) {
  module.set_sample(1, 0x200004, 10000, 0x202715, 0x20271B, 64);
  for (BYTE c = 0; c < 8; ++c) module.set(0, 0, c, Note{428, 1, 0, 0});
  test::RecordingBus recording;
  update_channels();
  const Lines events = test::voice_events(recording);
  // 16 pitch and attenuation lines, four set-up lines for each voice (DCYSUSV, PSST, CSL, CCCA),
  // then eight starts. For voice 2 the stop is at index 24, CCCA at 27 and the start at 50. The
  // assertion ends the test before a short list could be indexed.
  ASSERT_EQ(events.size(), 16u + 8 * 4 + 8);
  for (int v = 0; v < 8; ++v) {
    std::string voice = "v";
    voice += std::to_string(v);
    EXPECT_EQ(events[16 + 4 * v], voice + " DCYSUSV 807f");
    EXPECT_EQ(events[16 + 4 * v + 3], voice + " CCCA 00200004");
    EXPECT_EQ(events[48 + v], voice + " DCYSUSV ff7f");
  }
}

}  // namespace
