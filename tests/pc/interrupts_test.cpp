#include "platform/interrupts.h"

#include <gtest/gtest.h>

#include "pc/interrupt_state.h"
#include "pc/io_bus.h"
#include "platform/port_io.h"
#include "support/recording_bus.h"

namespace {

int section_ends = 0;
void count_section_end() { ++section_ends; }

// SetUp does not reset these two, so they mean something only after probe_routine has run; the
// tests check routine_runs as well.
bool enabled_inside = true;
bool software_inside = false;
int routine_runs = 0;
void probe_routine() {
  ++routine_runs;
  enabled_inside = pc::interrupts_enabled();
  software_inside = in_software_interrupt();
}

// A tick that chains to the system's routine when a software interrupt entered it, and
// acknowledges the controller itself on a timer interrupt, as the player's routine does.
std::vector<bool> runs_in_software;
void chaining_tick() {
  runs_in_software.push_back(in_software_interrupt());
  port_out16(0x620, static_cast<WORD>(runs_in_software.size()));
  if (in_software_interrupt())
    call_interrupt_routine(&pc::system_timer_routine);
  else
    port_out8(0x20, 0x20);
}

// One timer interrupt waits, and is taken, as the machine takes it, once interrupts are on.
bool interrupt_waits = false;
void take_waiting_interrupt() {
  if (!interrupt_waits || !pc::interrupts_enabled()) return;
  interrupt_waits = false;
  pc::system_bus().announce_irq0(7);
  pc::run_timer_vector();
}

class Interrupts : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::reset_interrupt_state();
    section_ends = 0;
    routine_runs = 0;
    runs_in_software.clear();
    interrupt_waits = false;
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
  // probe_routine touches no port, so the announcement is the single line recorded.
  EXPECT_EQ(recording.lines(), std::vector<std::string>{"int08"});
}

TEST_F(Interrupts, TheSystemRoutineCountsAndAcknowledgesTheMaster) {
  // The reset in SetUp puts the system routine back, whatever vector an earlier test had set.
  EXPECT_EQ(get_timer_vector(), &pc::system_timer_routine);
  test::RecordingBus recording;
  call_interrupt_routine(get_timer_vector());
  call_interrupt_routine(get_timer_vector());
  EXPECT_EQ(pc::system_timer_ticks(), 2U);
  EXPECT_EQ(recording.lines(), (std::vector<std::string>{"out8 0020 20", "out8 0020 20"}));
  pc::reset_interrupt_state();
  EXPECT_EQ(pc::system_timer_ticks(), 0U);
}

// The control loop's software interrupt runs a tick that chains to the system's routine; a
// timer interrupt waits meanwhile. The system's routine enables interrupts first, so it is
// taken there, and acknowledged by that routine's end of interrupt; it runs nothing while the
// first tick is not over, and its tick follows, as a timer interrupt's.
TEST_F(Interrupts, AnInterruptTakenWhileTheRoutineRunsIsOwedItsTickAfterIt) {
  set_timer_vector(chaining_tick);
  pc::set_section_end_hook(take_waiting_interrupt);
  test::RecordingBus recording;
  interrupts_off();  // the control loop holds interrupts off around the software interrupt
  interrupt_waits = true;
  software_interrupt_08();
  EXPECT_FALSE(pc::interrupts_enabled());
  interrupts_on();
  EXPECT_EQ(recording.lines(), (std::vector<std::string>{"int08", "out16 0620 0001", "irq0 7", "out8 0020 20",
                                                         "out16 0620 0002", "out8 0020 20"}));
  EXPECT_EQ(runs_in_software, (std::vector<bool>{true, false}));
  EXPECT_EQ(pc::system_timer_ticks(), 1U);
  EXPECT_FALSE(in_software_interrupt());
  EXPECT_TRUE(pc::interrupts_enabled());
}

// Every interrupt that comes while the routine runs is owed one run; a new one after the
// routine is a new entry.
TEST_F(Interrupts, EachInterruptOwedRunsOnceAndTheNextEntryIsItsOwn) {
  set_timer_vector([] {
    probe_routine();
    if (routine_runs == 1) {
      pc::run_timer_vector();
      pc::run_timer_vector();
      EXPECT_EQ(routine_runs, 1);
    }
  });
  pc::run_timer_vector();
  EXPECT_EQ(routine_runs, 3);
  pc::run_timer_vector();
  EXPECT_EQ(routine_runs, 4);
  EXPECT_FALSE(enabled_inside);
  EXPECT_EQ(section_ends, 2);
}

}  // namespace
