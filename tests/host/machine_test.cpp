#include "host/machine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/real_time_output.h"
#include "pc/foreground_wait.h"
#include "pc/interrupt_state.h"
#include "platform/interrupts.h"
#include "platform/port_io.h"
#include "support/recording_bus.h"

namespace {

using Lines = std::vector<std::string>;

constexpr WORD free_port = 0x300;  // nobody claims it: reads cost 1 µs and change nothing

host::Settings no_chip() {
  host::Settings settings;
  settings.has_chip = false;
  settings.audio = host::Settings::Audio::none;
  return settings;
}

// The frame in which input clock edge `edge` falls: floor(edge / 1193181 * 44100).
std::uint64_t frame_of_edge(std::uint64_t edge) { return edge * 44100 / 1193181; }

// The count goes low byte first and takes hold with the high byte, the third transfer: 23863 is
// 0x5D37, sent as 0x37 and then 0x5D.
void load_timer(WORD count) {
  port_out8(0x43, 0x34);
  port_out8(0x40, static_cast<BYTE>(count & 0xFF));
  port_out8(0x40, static_cast<BYTE>(count >> 8));
}

std::vector<std::uint64_t> routine_frames;
int routine_runs = 0;
int routine_depth = 0;
int deepest = 0;

void acknowledging_routine() {
  routine_frames.push_back(host::Machine::current()->frames());
  port_out8(0x20, 0x20);
}

// Leaves out the write to port 0x20 that the other routines end with, so the interrupt stays
// unacknowledged.
void forgetful_routine() { ++routine_runs; }

void busy_routine() {
  ++routine_runs;
  deepest = std::max(deepest, ++routine_depth);
  for (int i = 0; i < 2000; ++i) port_in16(free_port);
  port_out8(0x20, 0x20);
  // The depth drops only after the end of interrupt, so a routine entered right at that write
  // would record a depth of 2.
  --routine_depth;
}

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    routine_frames.clear();
    routine_runs = 0;
    routine_depth = 0;
    deepest = 0;
  }
};

TEST_F(MachineTest, EachTransferTakesOneMicrosecondAndRendersTheFramesItCompletes) {
  struct Case {
    int transfers;
    std::uint64_t frames;
  };
  // A transfer is 0.0441 frames, and only whole frames count: 22 transfers make 0.97 and 23 make
  // 1.01, while 20000 make exactly 882.
  const Case cases[] = {{0, 0}, {22, 0}, {23, 1}, {45, 1}, {46, 2}, {1000, 44}, {20000, 882}};
  for (const Case& c : cases) {
    host::Machine machine(no_chip());
    std::uint64_t sunk = 0;
    machine.set_frame_sink([&](const std::int16_t*, std::uint32_t n) { sunk += n; });
    for (int i = 0; i < c.transfers; ++i) port_in16(free_port);
    EXPECT_EQ(machine.frames(), c.frames) << c.transfers;
    EXPECT_EQ(sunk, c.frames);
    EXPECT_EQ(machine.now(), pc::Time{static_cast<std::uint64_t>(c.transfers)} * pc::time_units_per_microsecond);
  }
}

// 65536 counts are 54925.4 µs: the 54926th transfer (at 54925 µs) ends after the pulse, and
// the interrupt comes between it and the next one, at 54926 µs, in frame 2422.
TEST_F(MachineTest, TheFirstSystemTickComesBetweenTwoTransfers) {
  host::Machine machine(no_chip());
  test::RecordingBus recording;
  while (machine.system_ticks() == 0) port_in16(free_port);
  // The interrupt is delivered as the loop's last read ends, so this read comes after it. The
  // three extra lines are the interrupt, its acknowledgement and this read.
  port_in16(free_port);
  const Lines lines = recording.lines();
  ASSERT_EQ(lines.size(), 54926U + 3);
  EXPECT_EQ(lines[54925], "in16 0300 ffff");
  EXPECT_EQ(lines[54926], "irq0 2422");
  EXPECT_EQ(lines[54927], "out8 0020 20");
  EXPECT_EQ(lines[54928], "in16 0300 ffff");
}

TEST_F(MachineTest, OfflineTheSystemTicksFallAtTheirExactFrames) {
  host::Machine machine(no_chip());
  test::RecordingBus recording;
  EXPECT_TRUE(machine.run_until_frame(2 * 44100));
  EXPECT_EQ(machine.frames(), 2U * 44100);
  Lines expected;
  // Two seconds hold 2386362 input clocks, or 36.4 periods of 65536, hence 36 ticks.
  for (std::uint64_t k = 1; k * 65536 < 2 * 1193181; ++k) {
    expected.push_back("irq0 " + std::to_string(frame_of_edge(k * 65536)));
    expected.push_back("out8 0020 20");
  }
  EXPECT_EQ(recording.lines(), expected);
  EXPECT_EQ(machine.system_ticks(), 36U);
}

// An hour of the system's 18.2 Hz: 3600 s * 1193181 / 65536 = 65543.8 ticks, none lost.
TEST_F(MachineTest, AnHourOfSystemTicksKeepsItsExactCount) {
  host::Machine machine(no_chip());
  std::uint64_t last_irq = 0;
  // The gate is asked before an interrupt is delivered; answering true each time, it serves here
  // only to note the frame.
  machine.set_irq_gate([&] {
    last_irq = machine.frames();
    return true;
  });
  ASSERT_TRUE(machine.run_until_frame(3600ULL * 44100));
  EXPECT_EQ(machine.system_ticks(), 65543U);
  EXPECT_EQ(last_irq, frame_of_edge(65543ULL * 65536));
  EXPECT_EQ(machine.frames(), 158'760'000U);
}

// 23863 counts are 881.98 frames; the tick's frame carries the remainder, so after ten minutes
// each tick still lies within its frame of the exact time.
TEST_F(MachineTest, A125BpmTimerTicksEvery881Point98FramesForTenMinutes) {
  host::Machine machine(no_chip());
  set_timer_vector(acknowledging_routine);
  load_timer(23863);  // the high byte at 2 µs: counting starts at edge 3
  const std::uint64_t ten_minutes = 600 * 44100;
  ASSERT_TRUE(machine.run_until_frame(ten_minutes));
  std::vector<std::uint64_t> expected;
  for (std::uint64_t k = 1; frame_of_edge(3 + k * 23863) < ten_minutes; ++k)
    expected.push_back(frame_of_edge(3 + k * 23863));
  ASSERT_EQ(routine_frames, expected);
  ASSERT_EQ(routine_frames.size(), 30000U);
  // There is one interval fewer than there are ticks. Rounding the first and last tick down to
  // whole frames shifts this mean by less than 1/29999 of a frame.
  const double mean = static_cast<double>(routine_frames.back() - routine_frames.front()) /
                      static_cast<double>(routine_frames.size() - 1);
  EXPECT_NEAR(mean, 881.98, 0.005);
  const double exact_last = (3.0 + 30000.0 * 23863.0) * 44100.0 / 1193181.0;
  EXPECT_LT(exact_last - static_cast<double>(routine_frames.back()), 1.0);
  EXPECT_GE(exact_last, static_cast<double>(routine_frames.back()));
}

// Written at frame 1000, the high byte's transfer takes effect 2 µs later, which falls between
// input clock edges 27058 and 27059; the next tick comes 11697 counts after edge 27059.
TEST_F(MachineTest, ANewDivisorMovesTheNextInterruptFromTheMomentItIsWritten) {
  host::Machine machine(no_chip());
  set_timer_vector(acknowledging_routine);
  load_timer(23863);
  machine.run_until_frame(1000);
  load_timer(11697);
  // Frame 1000 and the 2 µs are brought to one denominator, in input clocks; adding the
  // denominator less one before dividing rounds up to the next edge.
  const std::uint64_t numerator = 1000ULL * 1193181 * 1000000 + 2ULL * 1193181 * 44100;
  const std::uint64_t denominator = 44100ULL * 1000000;
  const std::uint64_t edge = (numerator + denominator - 1) / denominator;
  ASSERT_EQ(edge, 27059U);
  machine.run_until_frame(2000);
  EXPECT_EQ(routine_frames, (std::vector<std::uint64_t>{frame_of_edge(3 + 23863), frame_of_edge(edge + 11697),
                                                        frame_of_edge(edge + 2 * 11697)}));
  // The first divisor would have given its second pulse at edge 3 + 2 * 23863 = 47729, in frame
  // 1764. Its absence shows that the old count was abandoned.
  EXPECT_EQ(routine_frames, (std::vector<std::uint64_t>{882, 1432, 1864}));
}

TEST_F(MachineTest, NoInterruptInsideASectionAndOneWhenItEnds) {
  host::Machine machine(no_chip());
  test::RecordingBus recording;
  interrupts_off();
  machine.run_until_frame(5000);  // the pulses at 2422 and 4844 fall inside: one is kept
  EXPECT_TRUE(recording.lines().empty());
  // The kept request is delivered late, in frame 5000, but the third pulse still falls on its own
  // edge: a delay does not shift the timer.
  interrupts_on();
  machine.run_until_frame(8000);
  EXPECT_EQ(recording.lines(),
            (Lines{"irq0 5000", "out8 0020 20", "irq0 " + std::to_string(frame_of_edge(3 * 65536)), "out8 0020 20"}));
  EXPECT_EQ(frame_of_edge(3 * 65536), 7266U);
}

TEST_F(MachineTest, ARoutineThatFailsToAcknowledgeGetsNoFurtherInterrupt) {
  host::Machine machine(no_chip());
  set_timer_vector(forgetful_routine);
  // Ten seconds bring 182 pulses. The first runs the routine, one request is kept, and the others
  // merge into it.
  machine.run_until_frame(10 * 44100);
  EXPECT_EQ(routine_runs, 1);
  test::RecordingBus recording;
  port_out8(0x20, 0x20);  // the kept request follows the end of interrupt at once
  EXPECT_EQ(routine_runs, 2);
  EXPECT_EQ(recording.lines(), (Lines{"out8 0020 20", "irq0 441000"}));
}

// The software interrupt runs 2001 µs of transfers from frame 2400; the system tick falls at
// frame 2422 meanwhile and is delivered as the software interrupt's section ends, in frame
// 2400 + floor(2001 µs * 44100) = 2488. Routines never nest.
TEST_F(MachineTest, AnInterruptDueDuringARoutineFollowsItAndRoutinesNeverNest) {
  host::Machine machine(no_chip());
  set_timer_vector(busy_routine);
  machine.run_until_frame(2400);
  test::RecordingBus recording;
  software_interrupt_08();
  const Lines lines = recording.lines();
  ASSERT_GE(lines.size(), 2003U);
  EXPECT_EQ(lines[0], "int08");
  // This write ends the interrupt, yet the waiting tick does not enter here: the section around
  // the software interrupt is still open, and the next line appears only once it closes.
  EXPECT_EQ(lines[2001], "out8 0020 20");
  EXPECT_EQ(lines[2002], "irq0 2488");
  EXPECT_EQ(routine_runs, 2);
  EXPECT_EQ(deepest, 1);
}

// As the player's routine: a software interrupt's tick chains to the system's routine, a timer
// interrupt's acknowledges the controller itself.
std::vector<bool> software_runs;
void busy_chaining_routine() {
  software_runs.push_back(in_software_interrupt());
  deepest = std::max(deepest, ++routine_depth);
  for (int i = 0; i < 2000; ++i) port_in16(free_port);
  if (in_software_interrupt())
    call_interrupt_routine(&pc::system_timer_routine);
  else
    port_out8(0x20, 0x20);
  --routine_depth;
}

// The same software interrupt, chaining to the system's routine: that routine enables
// interrupts first, as the PC BIOS's does, so the system tick due since frame 2422 is taken
// there, after 2000 µs of transfers (frame 2488), before the routine's end of interrupt; its
// tick runs after the first, as a timer interrupt's, and acknowledges the controller itself.
TEST_F(MachineTest, AnInterruptDueDuringASoftwareInterruptEntersTheChainedSystemRoutine) {
  host::Machine machine(no_chip());
  set_timer_vector(busy_chaining_routine);
  software_runs.clear();
  machine.run_until_frame(2400);
  test::RecordingBus recording;
  interrupts_off();
  software_interrupt_08();
  interrupts_on();
  const Lines lines = recording.lines();
  ASSERT_EQ(lines.size(), 4004U);
  EXPECT_EQ(lines[0], "int08");
  EXPECT_EQ(lines[2001], "irq0 2488");
  EXPECT_EQ(lines[2002], "out8 0020 20");
  EXPECT_EQ(lines[4003], "out8 0020 20");
  EXPECT_EQ(software_runs, (std::vector<bool>{true, false}));
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(machine.system_ticks(), 1U);
}

TEST_F(MachineTest, TheGateStopsTheOfflineRunAtTheRefusedInterrupt) {
  host::Machine machine(no_chip());
  int asked = 0;
  bool open = true;
  // The first two requests pass and the third is refused while `open` is false. The gate holds
  // `open` by reference, so changing the variable later changes its answers.
  machine.set_irq_gate([&] { return ++asked < 3 || open; });
  open = false;
  test::RecordingBus recording;
  EXPECT_FALSE(machine.run_until_frame(44100));
  EXPECT_EQ(machine.frames(), frame_of_edge(3 * 65536));
  EXPECT_EQ(recording.lines(), (Lines{"irq0 2422", "out8 0020 20", "irq0 4844", "out8 0020 20"}));
  open = true;
  recording.clear();
  EXPECT_TRUE(machine.run_until_frame(10000));
  // The refused third request is not delivered afterwards; the next interrupt is the fourth pulse,
  // in frame 9688.
  EXPECT_EQ(recording.lines(), (Lines{"irq0 " + std::to_string(frame_of_edge(4 * 65536)), "out8 0020 20"}));
}

TEST_F(MachineTest, ARefusalDuringTransfersStopsTheNextOfflineRun) {
  host::Machine machine(no_chip());
  machine.set_irq_gate([] { return false; });
  while (machine.frames() < 3000) port_in16(free_port);
  EXPECT_EQ(machine.system_ticks(), 0U);
  // Transfers cannot report the refusal in frame 2422, so it is remembered, and this run returns
  // at once without moving the clock. Reporting it clears it, as the run to 5000 succeeds.
  EXPECT_FALSE(machine.run_until_frame(4000));
  EXPECT_EQ(machine.frames(), 3000U);
  machine.set_irq_gate(nullptr);
  EXPECT_TRUE(machine.run_until_frame(5000));
  EXPECT_EQ(machine.system_ticks(), 1U);  // 2422 was dropped, 4844 came
}

void timer_reading_routine() {
  port_in16(0x40);
  port_out8(0xA0, 0x20);
  port_out8(0x20, 0x20);
}

Lines scripted_run() {
  host::Machine machine(no_chip());
  test::RecordingBus recording;
  set_timer_vector(timer_reading_routine);
  load_timer(23863);
  // Twelve stops, chosen to mix the events: the timer is reloaded at 3966, 9165, 14364 and 19563,
  // and the software interrupt runs at 500, 9165 and 17830. The largest count, 11697 + 19563 =
  // 31260, fits a WORD.
  for (std::uint64_t frame = 500; frame <= 20000; frame += 1733) {
    machine.run_until_frame(frame);
    port_in16(0x40);
    if (frame % 3 == 0) load_timer(static_cast<WORD>(11697 + frame));
    if (frame % 5 == 0) software_interrupt_08();
  }
  return recording.lines();
}

TEST_F(MachineTest, TwoRunsGiveTheSameTrace) {
  const Lines first = scripted_run();
  const Lines second = scripted_run();
  // Without this, two empty traces would pass as equal.
  EXPECT_GT(first.size(), 100U);
  EXPECT_EQ(first, second);
}

TEST_F(MachineTest, TheChipSitsOnTheBusAndRendersEveryFrame) {
  host::Settings settings = no_chip();
  settings.has_chip = true;
  settings.dram_kb = 512;
  host::Machine machine(settings);
  ASSERT_NE(machine.chip(), nullptr);
  std::uint64_t sunk = 0;
  machine.set_frame_sink([&](const std::int16_t* stereo, std::uint32_t n) {
    ASSERT_NE(stereo, nullptr);
    sunk += n;
  });
  machine.run_until_frame(3000);
  for (int i = 0; i < 100; ++i) port_in16(0x620);
  EXPECT_EQ(machine.chip()->frames_rendered(), machine.frames());
  EXPECT_LE(sunk, machine.frames());  // the frames the reads passed wait for their block
  // Running to the present frame takes no time but hands the unfinished block to the sink.
  machine.run_until_frame(machine.frames());
  EXPECT_EQ(sunk, machine.frames());
  EXPECT_EQ(machine.frames(), 3000U + 4);  // 100 µs more
}

TEST_F(MachineTest, InRealTimeTheClockMovesOnlyWhileTheForegroundWaits) {
  host::Machine machine(no_chip());
  foreground_wait();
  EXPECT_EQ(machine.frames(), 0U);  // not started: waiting does nothing
  machine.start_real_time();
  EXPECT_TRUE(machine.in_real_time());
  EXPECT_FALSE(machine.has_audio_device());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(machine.frames(), 0U);
  foreground_wait();
  // 441 frames are 10 ms. Only a lower bound is checked, since the real clock decides how far the
  // machine gets.
  EXPECT_GE(machine.frames(), 441U);  // one buffer ahead of what has been played
  machine.stop_real_time();
  const std::uint64_t stopped_at = machine.frames();
  foreground_wait();
  EXPECT_EQ(machine.frames(), stopped_at);
}

TEST_F(MachineTest, TheDummyAudioDevicePlaysWhatTheMachineRenders) {
  // The driver is chosen before the device is opened, so no sound hardware is needed; it is unset
  // at the end to keep it from later tests.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  host::Settings settings = no_chip();
  settings.audio = host::Settings::Audio::automatic;
  host::Machine machine(settings);
  machine.start_real_time(host::open_audio_device);
  EXPECT_TRUE(machine.has_audio_device());
  foreground_wait();
  EXPECT_GE(machine.frames(), 1U);
  machine.stop_real_time();
  unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
