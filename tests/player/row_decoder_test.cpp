// The row decoder: what a cell changes in its channel record, and what it leaves.
#include "player_fixture.h"

namespace {

using test::Note;

class RowDecoder : public test::PlayerTest {
 protected:
  // Channel 0 starts with values that all differ from those of sample 3 (volume 33 against 50,
  // finetune -43 against 85), so each test can tell a field that was loaded from one that was
  // kept.
  RowDecoder() {
    module.set_sample(3, 0x200004, 1000, 0x2003EC, 0x2003F2, 33, -43);
    channel[0].sample = 1;
    channel[0].volume = 50;
    channel[0].finetune = 85;
    channel[0].sampleoffset = 4096;
    channel[0].period = 428;
  }
};

TEST_F(RowDecoder, ASampleWithoutAPeriodSetsTheSampleButStartsNoNote) {
  module.set(0, 0, 0, Note{0, 3, 0, 0});
  decompress_row(0, 0);
  EXPECT_EQ(channel[0].sample, 3);
  EXPECT_EQ(channel[0].volume, 33);
  EXPECT_EQ(channel[0].finetune, -43);
  // A sample number sets the offset back to 0 even when no note starts; the next test shows that a
  // period alone leaves it at 4096.
  EXPECT_EQ(channel[0].sampleoffset, 0u);
  EXPECT_EQ(channel[0].note, 0);
  EXPECT_EQ(channel[0].period, 428);
}

TEST_F(RowDecoder, APeriodWithoutASampleKeepsTheSample) {
  module.set(0, 0, 0, Note{381, 0, 0, 0});
  decompress_row(0, 0);
  EXPECT_EQ(channel[0].sample, 1);
  EXPECT_EQ(channel[0].volume, 50);
  EXPECT_EQ(channel[0].finetune, 85);
  EXPECT_EQ(channel[0].sampleoffset, 4096u);
  EXPECT_EQ(channel[0].period, 381);
  // The old period has to be saved before the new one overwrites it: 428 moves here and 381 takes
  // its place.
  EXPECT_EQ(channel[0].pperiod, 428);
  EXPECT_EQ(channel[0].note, 1);
}

TEST_F(RowDecoder, AnEmptyCellClearsNoteEffectAndDataOnly) {
  channel[0].note = 1;
  channel[0].effect = 4;
  channel[0].data = 0x48;
  // Copying the record and comparing all its members also catches a stray write to a field this
  // test doesn't name.
  CHANNEL expected = channel[0];
  expected.note = 0;
  expected.effect = 0;
  expected.data = 0;
  decompress_row(0, 0);
  EXPECT_EQ(test::members(channel[0]), test::members(expected));
}

TEST_F(RowDecoder, EffectAndDataAreTakenAsTheyAre) {
  module.set(0, 0, 0, Note{0, 0, 12, 0});
  channel[0].effect = 4;
  channel[0].data = 0x48;
  decompress_row(0, 0);
  EXPECT_EQ(channel[0].effect, 12);
  // Data 0 replaces the earlier 0x48, so the decoder doesn't carry an old parameter over.
  EXPECT_EQ(channel[0].data, 0);
}

// A sample number above 31 names no record: it is read as no sample.
TEST_F(RowDecoder, ASampleNumberAbove31NamesNoSample) {
  // 0x25 is 37; cut to five bits it would name sample 5, and the check for sample 1 would fail.
  // The period and effect of the same cell still count.
  module.set(0, 0, 0, Note{214, 0x25, 10, 0x01});
  decompress_row(0, 0);
  EXPECT_EQ(channel[0].sample, 1);
  EXPECT_EQ(channel[0].volume, 50);
  EXPECT_EQ(channel[0].period, 214);
  EXPECT_EQ(channel[0].effect, 10);
}

TEST_F(RowDecoder, AFourChannelSongNeverWritesChannels4To7) {
  for (BYTE c = 0; c < 4; ++c) module.set(0, 0, c, Note{428, 3, 1, 1});
  CHANNEL before[8];
  for (int c = 0; c < 8; ++c) before[c] = channel[c];
  decompress_row(0, 0);
  // Shows that decoding got as far as the last channel of the song; without it the loop below
  // would also pass if nothing had been decoded.
  EXPECT_EQ(channel[3].note, 1);
  for (int c = 4; c < 8; ++c) EXPECT_EQ(test::members(channel[c]), test::members(before[c])) << c;
}

}  // namespace
