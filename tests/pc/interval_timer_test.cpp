/*
 * Drives the timer through its ports under a clock that moves only when a test sets it, and checks
 * at which input clock edge the next interrupt falls. The timer takes the moment of a write from
 * that clock, so a test sets the time first and writes the count after. Calling interrupt_raised()
 * moves the timer on to its following interrupt.
 */
#include "pc/interval_timer.h"

#include <gtest/gtest.h>

namespace {

class SetClock final : public pc::TimeSource {
 public:
  pc::Time now() const override { return t; }
  pc::Time t = 0;
};

constexpr pc::Time microseconds(std::uint64_t us) { return pc::Time{us} * pc::time_units_per_microsecond; }

// 0x34 selects channel 0, low byte then high byte, mode 2. The high byte must come last, because
// it completes the count and its moment sets the start.
void load(pc::IntervalTimer& timer, WORD count) {
  timer.out8(0x43, 0x34);
  timer.out8(0x40, static_cast<BYTE>(count & 0xFF));
  timer.out8(0x40, static_cast<BYTE>(count >> 8));
}

TEST(IntervalTimer, RunsFromTheStartWith65536) {
  SetClock clock;
  pc::IntervalTimer timer(clock);
  EXPECT_EQ(timer.period(), 65536U);
  EXPECT_EQ(timer.next_interrupt(), pc::timer_edge(65536));
  timer.interrupt_raised();
  EXPECT_EQ(timer.next_interrupt(), pc::timer_edge(2 * 65536));
  timer.interrupt_raised();
  EXPECT_EQ(timer.next_interrupt(), pc::timer_edge(3 * 65536));
}

// The new count starts at the first input clock edge at or after the moment of the high byte.
TEST(IntervalTimer, ACompleteCountRestartsAtTheNextInputClockEdge) {
  struct Case {
    pc::Time written;
    WORD count;
    std::uint64_t first_interrupt_edge;
  };
  // clang-format off
  const Case cases[] = {
      {0, 23863, 23863},
      {pc::timer_edge(1000), 23863, 1000 + 23863},      // on an edge: that edge
      {pc::timer_edge(1000) + 1, 23863, 1001 + 23863},  // just after one: the next
      {microseconds(2), 23863, 3 + 23863},              // 2 µs = 2.386 counts
      {microseconds(1'000'000), 11697, 1193181 + 11697},
      {microseconds(5), 0, 6 + 65536},                  // 0 counts 65536
      {microseconds(5), 1, 6 + 1},
  };
  // clang-format on
  for (const Case& c : cases) {
    // A fresh clock and timer start at time 0, so the expected edges are absolute and owe nothing
    // to the case before.
    SetClock clock;
    pc::IntervalTimer timer(clock);
    clock.t = c.written;
    load(timer, c.count);
    EXPECT_EQ(timer.next_interrupt(), pc::timer_edge(c.first_interrupt_edge)) << c.count;
    const std::uint32_t period = c.count == 0 ? 65536U : c.count;
    EXPECT_EQ(timer.period(), period);
    timer.interrupt_raised();
    EXPECT_EQ(timer.next_interrupt(), pc::timer_edge(c.first_interrupt_edge + period));
  }
}

TEST(IntervalTimer, TheControlWordStopsTheChannelUntilTheHighByte) {
  SetClock clock;
  pc::IntervalTimer timer(clock);
  timer.out8(0x43, 0x34);
  EXPECT_FALSE(timer.running());
  EXPECT_EQ(timer.next_interrupt(), pc::IntervalTimer::never);
  clock.t = microseconds(1);
  // 0x37 and 0x5D make 0x5D37, which is 23863. Counting starts from the high byte at 2 µs, hence
  // edge 3; the low byte at 1 µs would have given edge 2.
  timer.out8(0x40, 0x37);
  EXPECT_EQ(timer.next_interrupt(), pc::IntervalTimer::never);
  clock.t = microseconds(2);
  timer.out8(0x40, 0x5D);
  EXPECT_TRUE(timer.running());
  EXPECT_EQ(timer.period(), 23863U);
  EXPECT_EQ(timer.next_interrupt(), pc::timer_edge(3 + 23863));
}

TEST(IntervalTimer, ACountWithoutControlWordTakesOverAtTheEndOfThePeriod) {
  SetClock clock;
  pc::IntervalTimer timer(clock);
  load(timer, 1000);
  clock.t = pc::timer_edge(400);
  // The running count of 1000 still ends at edge 1000, though 500 was written at edge 400; the
  // interrupt after it comes at 1000 + 500.
  timer.out8(0x40, 0xF4);  // 500
  timer.out8(0x40, 0x01);
  EXPECT_EQ(timer.next_interrupt(), pc::timer_edge(1000));
  timer.interrupt_raised();
  EXPECT_EQ(timer.period(), 500U);
  EXPECT_EQ(timer.next_interrupt(), pc::timer_edge(1500));
}

TEST(IntervalTimer, OtherChannelsAndTheLatchCommandLeaveChannel0Running) {
  SetClock clock;
  pc::IntervalTimer timer(clock);
  // In turn a latch of channel 0, mode settings for channels 1 and 2, and a read-back command;
  // none of them loads channel 0.
  for (BYTE control : {BYTE{0x00}, BYTE{0x74}, BYTE{0xB6}, BYTE{0xC2}}) timer.out8(0x43, control);
  timer.out8(0x42, 0x12);
  timer.out8(0x41, 0x34);
  EXPECT_TRUE(timer.running());
  EXPECT_EQ(timer.next_interrupt(), pc::timer_edge(65536));
}

TEST(IntervalTimer, OneShotModesInterruptOnce) {
  SetClock clock;
  pc::IntervalTimer timer(clock);
  timer.out8(0x43, 0x30);  // mode 0
  timer.out8(0x40, 100);
  timer.out8(0x40, 0);
  EXPECT_EQ(timer.next_interrupt(), pc::timer_edge(100));
  timer.interrupt_raised();
  EXPECT_EQ(timer.next_interrupt(), pc::IntervalTimer::never);
}

TEST(IntervalTimer, ReadingChannel0GivesTheCountLeft) {
  SetClock clock;
  pc::IntervalTimer timer(clock);
  load(timer, 1000);
  clock.t = pc::timer_edge(250);
  // 250 of the 1000 counts have gone by, which leaves 750. At edge 1000 the count reads as
  // reloaded, not as 0.
  EXPECT_EQ(timer.in16(0x40), 750);
  clock.t = pc::timer_edge(1000);
  EXPECT_EQ(timer.in16(0x40), 1000);
  EXPECT_TRUE(timer.claims(0x43));
  EXPECT_FALSE(timer.claims(0x44));
}

}  // namespace
