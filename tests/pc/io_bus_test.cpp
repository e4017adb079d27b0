/*
 * Checks which device a port access reaches and which listeners hear of it. Two tests go through
 * the port functions to the system bus with a recording beside it; the others build a bus of their
 * own, so nothing they attach outlives them. The devices simply hold the last value written, and
 * the listeners write to one shared log, so that the order between them can be compared.
 */
#include "pc/io_bus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/port_io.h"
#include "support/recording_bus.h"

namespace {

// A byte write replaces the whole value, so 0x12 written after 0xBEEF reads back as 0x0012 and not
// as 0xBE12.
class Latch final : public pc::IoDevice {
 public:
  bool claims(WORD port) const override { return port == 0x300; }
  WORD in16(WORD) override { return value; }
  void out16(WORD, WORD v) override { value = v; }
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
  // The system bus outlives this test, so the latch is detached before it is destroyed, which also
  // leaves port 0x300 unclaimed for later tests.
  pc::system_bus().detach(latch);
  EXPECT_EQ(recording.lines(), (std::vector<std::string>{"out16 0300 beef", "out8 0300 12", "in16 0300 0012"}));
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
  // Both devices claim 0x300; the one attached first keeps the port until it is detached.
  bus.attach(second);
  EXPECT_EQ(bus.in16(0x300), 0x1111);
  bus.detach(first);
  EXPECT_EQ(bus.in16(0x300), 0x2222);
  bus.out16(0x300, 0x3333);
  EXPECT_EQ(second.value, 0x3333);
  bus.detach(second);
  EXPECT_EQ(bus.in16(0x300), 0xFFFF);
}

// Claims one port and counts how often it is asked.
class Register final : public pc::IoDevice {
 public:
  explicit Register(WORD port) : port_(port) {}
  bool claims(WORD port) const override {
    ++asked;
    return port == port_;
  }
  WORD in16(WORD) override { return value; }
  void out16(WORD, WORD v) override { value = v; }
  void out8(WORD, BYTE v) override { value = v; }
  WORD value = 0;
  // Mutable because claims() is const and still has to count.
  mutable int asked = 0;

 private:
  WORD port_;
};

TEST(IoBus, PortsUsedInTurnEachFindTheirDeviceOnce) {
  pc::IoBus bus;
  Register pointer(0xE22);
  Register data(0xA20);
  Register low(0x003);  // shares a place with 0x300 among the remembered ports
  Register high(0x300);
  // The order of attachment decides the counts below, as a search stops at the first device that
  // claims the port. The pointer register is asked for 0xE22, 0xA20 and 0x1234, which makes 3; the
  // data register, last in line, is asked for 0xA20 and 0x1234, which makes 2. Searches for 0x003
  // and 0x300 end before either of them.
  for (Register* device : {&low, &high, &pointer, &data}) bus.attach(*device);
  for (WORD i = 0; i < 50; ++i) {
    bus.out16(0xE22, i);
    bus.out16(0xA20, static_cast<WORD>(i + 1000));
    bus.out8(0x003, static_cast<BYTE>(i));
    bus.out16(0x300, static_cast<WORD>(i + 2000));
    EXPECT_EQ(bus.in16(0x1234), 0xFFFF);
    EXPECT_EQ(bus.in16(0x003), i);
    EXPECT_EQ(bus.in16(0x300), i + 2000);
  }
  EXPECT_EQ(pointer.value, 49);
  EXPECT_EQ(data.value, 1049);
  // 0x300 and 0x003 push each other out; the other ports are looked for once each, 0x1234
  // asking every device.
  EXPECT_EQ(pointer.asked, 3);
  EXPECT_EQ(data.asked, 2);
  // A remembered port must be forgotten with its device: 0x300 reads all ones at once, while 0xE22
  // still finds its own.
  bus.detach(high);
  EXPECT_EQ(bus.in16(0x300), 0xFFFF);
  EXPECT_EQ(bus.in16(0xE22), 49);
}

// The kinds are a bit mask that selects transfers; irq0 reaches a listener whatever its mask.
class Watcher final : public pc::BusListener {
 public:
  Watcher(std::vector<std::string>& log, const char* name, unsigned kinds) : log_(log), name_(name), kinds_(kinds) {}
  void transfer(pc::Transfer kind, WORD port, WORD value) override {
    log_.push_back(name_ + " " + test::trace_line(kind, port, value));
  }
  void irq0(std::uint64_t frames) override { log_.push_back(name_ + " irq0 " + std::to_string(frames)); }
  unsigned transfer_kinds() const override { return kinds_; }

 private:
  std::vector<std::string>& log_;
  std::string name_;
  unsigned kinds_;
};

TEST(IoBus, ListenersHearTheKindsTheyAskForInTheOrderTheyCame) {
  pc::IoBus bus;
  std::vector<std::string> log;
  Watcher bytes(log, "bytes", pc::transfer_bit(pc::Transfer::out8));
  Watcher all(log, "all", pc::every_transfer);
  Watcher reads(log, "reads", pc::transfer_bit(pc::Transfer::in16));
  bus.add_listener(bytes);
  bus.add_listener(all);
  bus.add_listener(reads);
  bus.out16(0x620, 1);
  bus.out8(0x43, 0x34);
  bus.in16(0x622);
  bus.announce_irq0(7);
  bus.remove_listener(bytes);
  bus.out8(0x40, 2);
  // With the last two listeners gone, the write of 3 leaves no line in the log.
  bus.remove_listener(all);
  bus.remove_listener(reads);
  bus.out8(0x40, 3);
  EXPECT_EQ(log, (std::vector<std::string>{"all out16 0620 0001", "bytes out8 0043 34", "all out8 0043 34",
                                           "all in16 0622 ffff", "reads in16 0622 ffff", "bytes irq0 7", "all irq0 7",
                                           "reads irq0 7", "all out8 0040 02"}));
}

}  // namespace
