// The port trace file holds exactly the lines the recording bus sees, in order, however long.
#include "host/port_trace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "hardware/card_setup.h"
#include "host/machine.h"
#include "platform/port_io.h"
#include "support/recording_bus.h"

namespace {

// The tests send port traffic while a trace is open, let the end of a scope destroy the trace, and
// then read the file back here to compare it with what a RecordingBus saw or with a literal list.
// Lines come back in file order without their line ends. A file that cannot be opened gives an
// empty vector, so a missing trace shows up as a failed comparison.
std::vector<std::string> file_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class PortTraceFile : public testing::Test {
 protected:
  // The process id keeps test programs running at the same time out of each other's files. Tests
  // within one process share the name, so TearDown removes the file before the next one starts.
  std::string path = testing::TempDir() + "port_trace_" + std::to_string(::getpid()) + ".txt";
  void TearDown() override { std::remove(path.c_str()); }
};

TEST_F(PortTraceFile, WritesEveryKindOfLineAsTheRecordingBusDoes) {
  test::RecordingBus recording;
  {
    std::string error;
    auto trace = host::PortTrace::open(path, error);
    ASSERT_NE(trace, nullptr) << error;
    port_out16(0x0E22, 0x00A3);
    // No machine is created in this test, and the expected line for this read carries ffff.
    port_in16(0x0A20);
    port_out8(0x0040, 0x37);
    port_out16(0xFFFF, 0x0000);
    pc::system_bus().announce_irq0(0);
    pc::system_bus().announce_int08();
    // The largest 64-bit count, 20 digits long, must come out whole and unsigned.
    pc::system_bus().announce_irq0(18446744073709551615ULL);
    port_out8(0x0020, 0x20);
  }
  // The trace's scope has ended by now, so its file is closed before it is read.
  const std::vector<std::string> expected = {"out16 0e22 00a3",           "in16 0a20 ffff", "out8 0040 37",
                                             "out16 ffff 0000",           "irq0 0",         "int08",
                                             "irq0 18446744073709551615", "out8 0020 20"};
  EXPECT_EQ(recording.lines(), expected);
  EXPECT_EQ(file_lines(path), expected);
}

TEST_F(PortTraceFile, KeepsEveryLineWhenTheBufferFillsManyTimes) {
  test::RecordingBus recording;
  {
    std::string error;
    auto trace = host::PortTrace::open(path, error);
    ASSERT_NE(trace, nullptr) << error;
    for (unsigned i = 0; i < 100000; ++i) {
      // The port cycles through 0x620 to 0x623 and the value wraps at 16 bits, so i = 65536 writes
      // 0000 again. With an irq0 line at every thousandth step the file gets 100,000 + 100 lines.
      port_out16(static_cast<WORD>(0x620 + (i & 3)), static_cast<WORD>(i));
      if (i % 1000 == 0) pc::system_bus().announce_irq0(i);
    }
  }
  EXPECT_EQ(file_lines(path), recording.lines());
}

TEST_F(PortTraceFile, StopsListeningWhenClosed) {
  {
    std::string error;
    auto trace = host::PortTrace::open(path, error);
    port_out16(0x620, 1);
  }
  port_out16(0x620, 2);
  EXPECT_EQ(file_lines(path), std::vector<std::string>{"out16 0620 0001"});
}

TEST_F(PortTraceFile, IsCompleteAfterAnExitWithTheTraceOpen) {
  EXPECT_EXIT(
      {
        std::string error;
        host::PortTrace* never_closed = host::PortTrace::open(path, error).release();
        ASSERT_NE(never_closed, nullptr);
        port_out8(0x43, 0x34);
        pc::system_bus().announce_int08();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(file_lines(path), (std::vector<std::string>{"out8 0043 34", "int08"}));
}

// The card's detection and initialisation on the machine, then a tenth of a second in which
// the system's own timer routine runs.
TEST_F(PortTraceFile, ListsTheCardsSetUpAsTheRecordingBusSeesIt) {
  host::Settings settings;
  settings.dram_kb = 2048;
  host::Machine machine(settings);
  // Attached after the machine is built and just before the trace opens, so both listeners start
  // from the same point.
  test::RecordingBus recording;
  {
    std::string error;
    auto trace = host::PortTrace::open(path, error);
    ASSERT_NE(trace, nullptr) << error;
    ASSERT_EQ(awe32Detect(0x620), 0);
    ASSERT_EQ(awe32InitHardware(), 0);
    machine.run_until_frame(machine.frames() + 4410);
  }
  const std::vector<std::string> lines = file_lines(path);
  EXPECT_EQ(lines, recording.lines());
  // Two empty lists would also be equal; the minimum size shows that the set-up really was
  // recorded.
  EXPECT_GT(lines.size(), 10000U);
  // Writing 20 to port 20 is the end-of-interrupt command that the timer routine sends to the
  // interrupt controller.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "out8 0020 20"), lines.end()) << "the system's timer ran";
}

TEST(PortTrace, AFileThatCannotBeCreatedGivesTheReason) {
  std::string error;
  EXPECT_EQ(host::PortTrace::open("/nonexistent-dir/trace.txt", error), nullptr);
  EXPECT_EQ(error, "No such file or directory");
}

}  // namespace
