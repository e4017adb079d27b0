#pragma once
// The PC's I/O bus: devices claim ports; a port nobody claims reads 0xFFFF and swallows
// writes, as an empty ISA bus does. Listeners see every transfer in order (the recording
// bus of the tests, the port trace). The clock is told after each transfer, so bus time
// advances and a due interrupt can be delivered between two transfers.
#include <vector>

#include "platform/types.h"

namespace pc {

enum class Transfer : std::uint8_t { in16, out16, out8 };

class IoDevice {
 public:
  virtual ~IoDevice() = default;
  virtual bool claims(WORD port) const = 0;
  virtual WORD in16(WORD port) = 0;
  virtual void out16(WORD port, WORD value) = 0;
  virtual void out8(WORD port, BYTE value) = 0;
};

class BusListener {
 public:
  virtual ~BusListener() = default;
  // Called when the transfer takes effect (for in16, with the value read).
  virtual void transfer(Transfer kind, WORD port, WORD value) = 0;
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
  void finish();

  std::vector<IoDevice*> devices_;
  // The device found for the last port asked about (a device claims a fixed set of ports
  // while it is attached); forgotten whenever a device comes or goes.
  mutable bool cache_valid_ = false;
  mutable WORD cached_port_ = 0;
  mutable IoDevice* cached_device_ = nullptr;
  std::vector<BusListener*> listeners_;
  BusClock* clock_ = nullptr;
};

// The one bus that the port operations use.
IoBus& system_bus();

}  // namespace pc
