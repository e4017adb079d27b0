#include "platform/interrupts.h"

#include <gtest/gtest.h>

#include "pc/interrupt_state.h"
#include "support/recording_bus.h"

namespace {

int section_ends = 0;
void count_section_end() { ++section_ends; }

bool enabled_inside = true;
bool software_inside = false;
int routine_runs = 0;
void probe_routine() {
  ++routine_runs;
  enabled_inside = pc::interrupts_enabled();
  software_inside = in_software_interrupt();
}

class Interrupts : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::reset_interrupt_state();
    section_ends = 0;
    routine_runs = 0;
    previous_ = pc::set_section_end_hook(count_section_end);
  }
  void TearDown() override {
    pc::set_section_end_hook(previous_);
    pc::reset_interrupt_state();
  }
  pc::SectionEndHook previous_ = nullptr;
};

TEST_F(Interrupts, SectionsNestAndOnlyTheOutermostEndCountsAsTheEnd) {
  EXPECT_TRUE(pc::interrupts_enabled());
  interrupts_off();
  interrupts_off();
  EXPECT_FALSE(pc::interrupts_enabled());
  interrupts_on();
  EXPECT_FALSE(pc::interrupts_enabled());
  EXPECT_EQ(section_ends, 0);
  interrupts_on();
  EXPECT_TRUE(pc::interrupts_enabled());
  EXPECT_EQ(section_ends, 1);
  interrupts_on();  // an unmatched close changes nothing
  EXPECT_EQ(section_ends, 1);
}

TEST_F(Interrupts, TheVectorRoutineRunsInsideASection) {
  set_timer_vector(probe_routine);
  pc::run_timer_vector();
  EXPECT_EQ(routine_runs, 1);
  EXPECT_FALSE(enabled_inside);
  EXPECT_FALSE(software_inside);
  EXPECT_EQ(section_ends, 1);
  EXPECT_TRUE(pc::interrupts_enabled());
}

TEST_F(Interrupts, SoftwareInterruptAnnouncesItselfAndRunsTheVectorOnce) {
  set_timer_vector(probe_routine);
  test::RecordingBus recording;
  software_interrupt_08();
  EXPECT_EQ(routine_runs, 1);
  EXPECT_TRUE(software_inside);
  EXPECT_FALSE(in_software_interrupt());
  EXPECT_EQ(recording.lines(), std::vector<std::string>{"int08"});
}

TEST_F(Interrupts, TheSystemRoutineCountsAndAcknowledgesTheMaster) {
  EXPECT_EQ(get_timer_vector(), &pc::system_timer_routine);
  test::RecordingBus recording;
  call_interrupt_routine(get_timer_vector());
  call_interrupt_routine(get_timer_vector());
  EXPECT_EQ(pc::system_timer_ticks(), 2U);
  EXPECT_EQ(recording.lines(), (std::vector<std::string>{"out8 0020 20", "out8 0020 20"}));
  pc::reset_interrupt_state();
  EXPECT_EQ(pc::system_timer_ticks(), 0U);
}

}  // namespace
