#include "player_start.h"

#include <gtest/gtest.h>

namespace {

// The bytes a program writes to load the timer: mode byte 0x34 to 0x43, then the count's low
// and high byte to 0x40; the high byte is the one with which the timer takes the count.
TEST(PlayerStart, TheCountsHighByteAfterTheModeByteTakesTheCount) {
  offline::PlayerStart start(std::nullopt);
  EXPECT_FALSE(start.timer_byte_takes_count(0x40, 0x12));  // no mode byte yet
  EXPECT_FALSE(start.timer_byte_takes_count(0x43, 0x34));
  EXPECT_FALSE(start.timer_byte_takes_count(0x40, 0x37));
  EXPECT_TRUE(start.timer_byte_takes_count(0x40, 0x5D));
  EXPECT_FALSE(start.timer_byte_takes_count(0x40, 0x5D));  // a third byte loads nothing
  // A latch command or another channel's control word between leaves the loading alone; a
  // control word of channel 0 in another mode starts a load of another kind.
  EXPECT_FALSE(start.timer_byte_takes_count(0x43, 0x34));
  EXPECT_FALSE(start.timer_byte_takes_count(0x40, 0x00));
  EXPECT_FALSE(start.timer_byte_takes_count(0x43, 0x00));
  EXPECT_FALSE(start.timer_byte_takes_count(0x43, 0xB6));
  EXPECT_TRUE(start.timer_byte_takes_count(0x40, 0x00));
  EXPECT_FALSE(start.timer_byte_takes_count(0x43, 0x36));
  EXPECT_FALSE(start.timer_byte_takes_count(0x40, 0x00));
  EXPECT_FALSE(start.timer_byte_takes_count(0x40, 0x00));
}

TEST(PlayerStart, TheFirstCountWithTheProgramsRoutineStartsThePlayerAndTheRunsLengthEndsIt) {
  offline::PlayerStart start(std::uint64_t{441000});
  EXPECT_FALSE(start.count_taken(false, 100));  // the system's routine still on the vector
  EXPECT_FALSE(start.started());
  EXPECT_EQ(start.end_frame(), std::nullopt);
  EXPECT_TRUE(start.count_taken(true, 2456));
  EXPECT_FALSE(start.count_taken(true, 5000));  // a later tempo is no new start
  EXPECT_EQ(start.first_frame(), 2456U);
  EXPECT_EQ(start.end_frame(), 2456U + 441000U);
  offline::PlayerStart endless(std::nullopt);
  EXPECT_TRUE(endless.count_taken(true, 7));
  EXPECT_EQ(endless.end_frame(), std::nullopt);
}

}  // namespace
