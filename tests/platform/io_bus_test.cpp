/*
 * Checks that a port access reaches the device that claims the port at that moment, and that an
 * unclaimed port reads all ones. The first tests use the port functions and the system bus with a
 * recording; the last moves one port between two devices on a bus of its own.
 */
#include "platform/io_bus.h"

#include <gtest/gtest.h>

#include "platform/port_io.h"
#include "support/recording_bus.h"

namespace {

class Latch final : public pc::IoDevice {
 public:
  bool claims(WORD port) const override { return port == 0x300; }
  WORD in16(WORD) override { return value; }
  void out16(WORD, WORD v) override { value = v; }
  // A byte write clears the upper half too, hence 0x0012 below.
  void out8(WORD, BYTE v) override { value = v; }
  WORD value = 0;
};

TEST(IoBus, UnclaimedPortsReadAllOnesAndSwallowWrites) {
  test::RecordingBus recording;
  port_out16(0x1234, 0x5678);
  EXPECT_EQ(port_in16(0x1234), 0xFFFF);
  EXPECT_EQ(recording.lines(), (std::vector<std::string>{"out16 1234 5678", "in16 1234 ffff"}));
}

TEST(IoBus, ClaimedPortReachesItsDeviceAndEveryTransferIsRecordedInOrder) {
  Latch latch;
  pc::system_bus().attach(latch);
  test::RecordingBus recording;
  port_out16(0x300, 0xBEEF);
  port_out8(0x300, 0x12);
  EXPECT_EQ(port_in16(0x300), 0x0012);
  // The system bus lives on after the test, so the latch must leave it before it is destroyed.
  pc::system_bus().detach(latch);
  EXPECT_EQ(recording.lines(),
            (std::vector<std::string>{"out16 0300 beef", "out8 0300 12", "in16 0300 0012"}));
}

TEST(IoBus, ThePortGoesToWhicheverDeviceIsAttachedAtTheTime) {
  pc::IoBus bus;
  Latch first;
  Latch second;
  first.value = 0x1111;
  second.value = 0x2222;
  EXPECT_EQ(bus.in16(0x300), 0xFFFF);
  bus.attach(first);
  EXPECT_EQ(bus.in16(0x300), 0x1111);
  bus.attach(second);
  EXPECT_EQ(bus.in16(0x300), 0x1111);
  bus.detach(first);
  EXPECT_EQ(bus.in16(0x300), 0x2222);
  bus.out16(0x300, 0x3333);
  EXPECT_EQ(second.value, 0x3333);
  bus.detach(second);
  EXPECT_EQ(bus.in16(0x300), 0xFFFF);
}

}  // namespace
