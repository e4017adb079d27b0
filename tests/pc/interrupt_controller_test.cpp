#include "pc/interrupt_controller.h"

#include <gtest/gtest.h>

namespace {

TEST(InterruptController, PassesTheTimerUntilTakenThenWaitsForTheMastersEndOfInterrupt) {
  pc::InterruptController pic;
  EXPECT_FALSE(pic.timer_ready());
  pic.raise_timer();
  EXPECT_TRUE(pic.timer_ready());
  pic.take_timer();
  EXPECT_FALSE(pic.timer_ready());
  EXPECT_TRUE(pic.timer_in_service());

  pic.raise_timer();  // remembered while in service
  pic.raise_timer();  // and only once
  EXPECT_FALSE(pic.timer_ready());
  pic.out8(0xA0, 0x20);  // the slave's end of interrupt frees nothing on the master
  EXPECT_FALSE(pic.timer_ready());
  pic.out8(0x20, 0x20);
  EXPECT_FALSE(pic.timer_in_service());
  EXPECT_TRUE(pic.timer_ready());
  pic.take_timer();
  pic.out8(0x20, 0x20);
  EXPECT_FALSE(pic.timer_ready());
}

TEST(InterruptController, EndOfInterruptCommands) {
  struct Case {
    BYTE command;
    bool frees_timer;
  };
  const Case cases[] = {{0x20, true}, {0x60, true},  {0x61, false}, {0xA0, true},
                        {0xE0, true}, {0x0A, false}, {0xC0, false}};
  for (const Case& c : cases) {
    pc::InterruptController pic;
    pic.raise_timer();
    pic.take_timer();
    pic.out8(0x20, c.command);
    EXPECT_EQ(!pic.timer_in_service(), c.frees_timer) << int{c.command};
  }
}

TEST(InterruptController, TheMaskHoldsTheRequestBack) {
  pc::InterruptController pic;
  pic.out8(0x21, 0x01);
  pic.raise_timer();
  EXPECT_FALSE(pic.timer_ready());
  EXPECT_EQ(pic.in16(0x20), 0x0101);  // IRR below, mask above
  pic.out8(0x21, 0x00);
  EXPECT_TRUE(pic.timer_ready());
  pic.drop_timer();
  EXPECT_FALSE(pic.timer_ready());
}

TEST(InterruptController, ReadsInServiceAfterOcw3AndInitialisesWithIcws) {
  pc::InterruptController pic;
  pic.raise_timer();
  pic.take_timer();
  pic.out8(0x20, 0x0B);  // read ISR
  EXPECT_EQ(pic.in16(0x20) & 0xFF, 0x01);
  pic.out8(0x20, 0x0A);  // read IRR
  EXPECT_EQ(pic.in16(0x20) & 0xFF, 0x00);

  pic.out8(0x20, 0x11);  // ICW1: cascade, ICW4 follows; clears mask and service
  pic.out8(0x21, 0x08);  // ICW2
  pic.out8(0x21, 0x04);  // ICW3
  pic.out8(0x21, 0x01);  // ICW4
  EXPECT_FALSE(pic.timer_in_service());
  pic.out8(0x21, 0xFE);  // now the mask
  EXPECT_EQ(pic.in16(0x21), 0xFFFE);
}

}  // namespace
