#pragma once
// The PC's I/O bus: devices claim ports; a port nobody claims reads 0xFFFF and swallows
// writes, as an empty ISA bus does. Listeners see every transfer (of the kinds they ask
// for) in order: the recording bus of the tests, the port trace. The clock is told after
// each transfer, so bus time advances and a due interrupt can be delivered between two
// transfers.
#include <array>
#include <cstdint>
#include <vector>

#include "device/io_device.h"
#include "platform/types.h"

namespace pc {

enum class Transfer : std::uint8_t { in16, out16, out8 };

// Sets of transfer kinds, for a listener that needs to hear only some.
constexpr unsigned transfer_bit(Transfer kind) { return 1U << static_cast<unsigned>(kind); }
inline constexpr unsigned every_transfer = transfer_bit(Transfer::in16) | transfer_bit(Transfer::out16) |
                                           transfer_bit(Transfer::out8);

class BusListener {
 public:
  virtual ~BusListener() = default;
  // Called when the transfer takes effect (for in16, with the value read).
  virtual void transfer(Transfer kind, WORD port, WORD value) = 0;
  // The kinds `transfer` is called for (asked once, when the listener is added): the render
  // only watches the timer's byte writes, and the chip's word transfers need not call it.
  virtual unsigned transfer_kinds() const { return every_transfer; }
  // The timer interrupt is delivered; frames rendered since the machine started.
  virtual void irq0(std::uint64_t /*frames*/) {}
  // The program raises software interrupt 08h.
  virtual void int08() {}
};

class BusClock {
 public:
  virtual ~BusClock() = default;
  // One transfer has taken effect; bus time moves on by its length.
  virtual void transfer_done() = 0;
};

class IoBus {
 public:
  void attach(IoDevice& device);
  void detach(IoDevice& device);
  void add_listener(BusListener& listener);
  void remove_listener(BusListener& listener);
  void set_clock(BusClock* clock) { clock_ = clock; }

  WORD in16(WORD port);
  void out16(WORD port, WORD value);
  void out8(WORD port, BYTE value);

  void announce_irq0(std::uint64_t frames);
  void announce_int08();

 private:
  IoDevice* device_for(WORD port) const;
  [[gnu::noinline]] IoDevice* look_up(WORD port) const;
  void finish();

  void tell(Transfer kind, WORD port, WORD value) {
    if (!hearing_[static_cast<unsigned>(kind)].empty()) tell_each(kind, port, value);
  }
  // (Apart, so that a transfer nobody listens to calls only its device and the clock.)
  [[gnu::noinline]] void tell_each(Transfer kind, WORD port, WORD value) {
    for (BusListener* listener : hearing_[static_cast<unsigned>(kind)]) listener->transfer(kind, port, value);
  }

  std::vector<IoDevice*> devices_;
  // The devices found for recent ports (a device claims a fixed set of ports while it is
  // attached), by a hash that keeps apart the ports a PC program uses together: the chip's
  // pointer and data ports, the timer's and the two interrupt controllers'. Forgotten
  // whenever a device comes or goes.
  struct Found {
    std::uint32_t key = 0;  // the port + 1; 0 for nothing found yet
    IoDevice* device = nullptr;
  };
  static std::size_t slot(WORD port) { return (port ^ (port >> 8)) & 0xFFU; }
  mutable std::array<Found, 256> found_{};
  std::vector<BusListener*> listeners_;
  // The listeners for each kind of transfer, in the order they were added.
  std::array<std::vector<BusListener*>, 3> hearing_;
  BusClock* clock_ = nullptr;
};

// The one bus that the port operations use.
IoBus& system_bus();

}  // namespace pc
