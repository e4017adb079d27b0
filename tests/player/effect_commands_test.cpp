// The effect commands, tick by tick, on channel 0 of a four-channel fixture at speed 6. Row 0
// holds a note (period 428, sample 1) unless a test says otherwise; row 1 holds the command.
#include <cstdio>
#include <cstring>

#include "player/effect_commands.h"
#include "player_fixture.h"
#include "support/recording_bus.h"
#include "voice_events.h"

namespace {

using test::Note;
using Values = std::vector<int>;

class EffectCommands : public test::PlayerTest {
 protected:
  EffectCommands() {
    // The last argument is the volume, 40, from which the volume tests count.
    module.set_sample(1, 0x200004, 10000, 0x202715, 0x20271B, 40);
    module.set(0, 0, 0, Note{428, 1, 0, 0});
  }
  // Plays row 0 and returns a value traced over the six ticks of row 1.
  std::vector<int> row1(const Note& command, const std::function<int()>& value) {
    // The command is placed before any tick runs. Six ticks then play row 0, and the trace takes
    // one value after each tick of row 1.
    module.set(0, 1, 0, command);
    ticks(6);
    return trace(6, value);
  }
  static int arpeggio() { return channel[0].arpeggio; }
  static int period() { return channel[0].period; }
  static int volume() { return channel[0].volume; }
  static int vibrato() { return channel[0].vibrato; }
  static int tremolo() { return channel[0].tremolo; }
};

TEST_F(EffectCommands, Arpeggio37CyclesByTick) {
  // 0x37 means 3 and 7 semitones at 341 units each: 3 x 341 = 1023 and 7 x 341 = 2387, after a
  // tick at 0.
  EXPECT_EQ(row1(Note{0, 0, 0, 0x37}, arpeggio), (Values{0, 1023, 2387, 0, 1023, 2387}));
}

TEST_F(EffectCommands, ArpeggioWithDataZeroLeavesTheOffset) {
  EXPECT_EQ(row1(Note{0, 0, 0, 0}, arpeggio), (Values{0, 0, 0, 0, 0, 0}));
}

TEST_F(EffectCommands, SlidesActOnEveryTickTickZeroIncluded) {
  EXPECT_EQ(row1(Note{0, 0, 1, 2}, period), (Values{426, 424, 422, 420, 418, 416}));
}

TEST_F(EffectCommands, SlideDown) { EXPECT_EQ(row1(Note{0, 0, 2, 3}, period), (Values{431, 434, 437, 440, 443, 446})); }

TEST_F(EffectCommands, VolumeSlidePerRow) {
  struct Case {
    BYTE data;
    int after_row;
  };
  // 0x20 adds 2 on six ticks, 40 + 12 = 52, and 0x03 takes off 18, which leaves 22. With both
  // digits set, as in 0x21, the volume stays at 40.
  for (const Case& c : {Case{0x20, 52}, Case{0x21, 40}, Case{0x03, 22}}) {
    test::reset_player_records();
    EXPECT_EQ(row1(Note{0, 0, 10, c.data}, volume).back(), c.after_row) << int{c.data};
  }
}

TEST_F(EffectCommands, TonePortamentoGlidesAndDoesNotRestart) {
  module.set(0, 1, 0, Note{381, 0, 3, 8});
  ticks(6);
  test::RecordingBus recording;
  // The period given with the command is the target and not a new note. It falls by 8 a tick, and
  // the last step stops at 381 where a full one would reach 380.
  EXPECT_EQ(trace(6, period), (Values{420, 412, 404, 396, 388, 381}));
  EXPECT_TRUE(test::voice_events(recording, "DCYSUSV").empty());
  EXPECT_EQ(channel[0].sliderate, 8);
  EXPECT_EQ(channel[0].slidedes, 381);
}

TEST_F(EffectCommands, TonePortamentoWithVolumeSlideKeepsTheRate) {
  module.set(0, 1, 0, Note{381, 0, 3, 8});
  // The 0x01 here belongs to the volume slide, 40 - 6 = 34, and must not replace the glide rate of
  // 8.
  module.set(0, 2, 0, Note{0, 0, 5, 0x01});
  ticks(12);
  EXPECT_EQ(trace(6, period), (Values{381, 381, 381, 381, 381, 381}));
  EXPECT_EQ(channel[0].sliderate, 8);
  EXPECT_EQ(volume(), 34);
}

TEST_F(EffectCommands, Vibrato48RestartsItsPhaseEveryRow) {
  module.set(0, 1, 0, Note{0, 0, 4, 0x48});
  module.set(0, 2, 0, Note{0, 0, 4, 0x48});
  ticks(6);
  EXPECT_EQ(trace(12, vibrato), (Values{0, 6, 11, 14, 15, 14, 0, 6, 11, 14, 15, 14}));
}

TEST_F(EffectCommands, Vibrato48KeepsItsPhaseWithWaveform4) {
  // The waveform is shared by the channels, so a command on channel 1 sets it for channel 0
  // without taking the place of the note there.
  module.set(0, 0, 1, Note{0, 0, 14, 0x44});
  module.set(0, 1, 0, Note{0, 0, 4, 0x48});
  // Command 6 carries the vibrato on with the speed and depth of row 1, its own data being a
  // volume slide of 0. The wave goes on at 11 where the test before starts again from 0.
  module.set(0, 2, 0, Note{0, 0, 6, 0x00});
  ticks(6);
  EXPECT_EQ(trace(12, vibrato), (Values{0, 6, 11, 14, 15, 14, 11, 6, 0, -6, -11, -14}));
}

TEST_F(EffectCommands, SquareWaveformsAtDepth15) {
  module.set(0, 0, 1, Note{0, 0, 14, 0x42});
  module.set(0, 0, 2, Note{0, 0, 14, 0x72});
  module.set(0, 1, 1, Note{0, 0, 4, 0x8F});
  module.set(0, 1, 2, Note{0, 0, 7, 0x8F});
  ticks(6);
  // Both values are packed into one number, 29 x 100 + 59 = 2959. Speed 4 takes eight ticks for
  // half a wave, as the test before shows, so speed 8 changes the sign after four.
  EXPECT_EQ(trace(6, [] { return channel[1].vibrato * 100 + channel[2].tremolo; }),
            (Values{2959, 2959, 2959, 2959, -2959, -2959}));  // vibrato +-29, tremolo +-59
}

TEST_F(EffectCommands, WaveformCommandsSetOnlyTheirOwnShape) {
  module.set(0, 1, 0, Note{0, 0, 14, 0x71});
  // Seven ticks are row 0 and tick zero of row 1, where the command acts; six more reach tick zero
  // of row 2.
  ticks(7);
  EXPECT_EQ(play.twaveform, 1);
  EXPECT_EQ(play.vwaveform, 0);
  module.set(0, 2, 0, Note{0, 0, 14, 0x46});
  ticks(6);
  EXPECT_EQ(play.twaveform, 1);
  EXPECT_EQ(play.vwaveform, 6);
}

TEST_F(EffectCommands, SetFinetune) {
  // The low digit is signed: 8 is the lowest, a whole semitone of 341 units down, and 7 the
  // highest.
  for (const auto& [data, units] : {std::pair{0x58, -341}, std::pair{0x57, 299}}) {
    test::reset_player_records();
    EXPECT_EQ(row1(Note{0, 0, 14, static_cast<BYTE>(data)}, [] { return int{channel[0].finetune}; }).back(), units);
  }
}

TEST_F(EffectCommands, ExtendedCommandsActOnTickZeroOnly) {
  // 0x13 is a slide up by 3, done once: 428 - 3 = 425 and no further change, unlike command 1,
  // which slides on each tick.
  EXPECT_EQ(row1(Note{0, 0, 14, 0x13}, period), (Values{425, 425, 425, 425, 425, 425}));
}

TEST_F(EffectCommands, CommandsThatDoNothing) {
  for (const Note note : {Note{0, 0, 8, 0x55}, Note{0, 0, 14, 0x05}, Note{0, 0, 14, 0x85}, Note{0, 0, 14, 0xF5}}) {
    test::reset_player_records();
    channel[0].period = 300;
    channel[0].volume = 30;
    channel[0].effect = note.effect;
    channel[0].data = note.data;
    const CHANNEL before = channel[0];
    const PLAYSTATE play_before = play;
    // The effect is run directly on a channel filled by hand, without the ticks that would change
    // other members, so any difference from the copies comes from the command.
    effect_step(0);
    EXPECT_EQ(test::members(before), test::members(channel[0])) << int{note.effect} << " " << int{note.data};
    EXPECT_EQ(std::memcmp(&play_before, &play, sizeof play), 0);  // bytes only: no padding
  }
}

std::string ccca_line(DWORD address) {
  char text[32];
  std::snprintf(text, sizeof text, "v0 CCCA %08x", address);
  return text;
}

// The sample offset decides the start address the note is loaded with.
TEST_F(EffectCommands, SampleOffsetStartsTheNoteInsideTheSample) {
  struct Case {
    DWORD len;
    Note cell;
    DWORD ccca;
  };
  // clang-format off
  const Case cases[] = {
      {10000, Note{428, 1, 9, 0x10}, 0x200004 + 4096},  // 16 x 256 points in
      {3000, Note{428, 1, 9, 0x10}, 0x200004 + 16},     // 4096 is past the end: 16 points in
      {10000, Note{0, 0, 9, 0x10}, 0x200004 + 4096},    // no period: the last sample again
      {200, Note{428, 1, 9, 0xFF}, 0x200004},           // 255 is still past the end: the start
  };
  // clang-format on
  for (const Case& c : cases) {
    test::reset_player_records();
    // The two addresses after the length move with it and stay just behind the end of the sample.
    module.set_sample(1, 0x200004, c.len, 0x200004 + c.len, 0x20000A + c.len, 40);
    module.set(0, 1, 0, c.cell);
    // Row 0 is played before the recording starts, so its own start address is not among the
    // lines; the one tick recorded is tick zero of row 1.
    ticks(6);
    test::RecordingBus recording;
    ticks(1);
    EXPECT_EQ(test::voice_events(recording, "CCCA"), (std::vector<std::string>{ccca_line(c.ccca)})) << c.len;
  }
}

TEST_F(EffectCommands, SampleOffsetWithDataZeroReusesTheKeptOffset) {
  // 0x10 keeps 16 x 256 = 4096, which lies within the 10000 points of the sample.
  module.set(0, 1, 0, Note{428, 0, 9, 0x10});
  module.set(0, 2, 0, Note{428, 0, 9, 0x00});
  ticks(12);
  // Tick 0 of row 2: 4096 x 256 is past the sample's end and is taken back to 4096.
  ticks(1);
  EXPECT_EQ(channel[0].sampleoffset, 4096u);
}

}  // namespace
