#pragma once
// The PC's two interrupt controllers (8259s), master at 0x20/0x21 and slave at 0xA0/0xA1, as a
// device on the I/O bus. Only the timer's line, IRQ 0 of the master, is wired.
//
// A timer interrupt is latched when the timer raises it and held until the processor takes
// it; while it is in service the controller passes no further timer interrupt (one more is
// remembered meanwhile) until an end-of-interrupt reaches 0x20. A routine that never
// acknowledges gets no further interrupt.
#include <cstdint>

#include "pc/io_bus.h"

namespace pc {

class InterruptController final : public IoDevice {
 public:
  static constexpr WORD master_port = 0x20;
  static constexpr WORD slave_port = 0xA0;

  bool claims(WORD port) const override;
  WORD in16(WORD port) override;               // command port: IRR (or ISR after OCW3) and the mask above it
  void out16(WORD port, WORD value) override;  // low byte to the port, high byte to the next
  void out8(WORD port, BYTE value) override;

  // The timer's output pulse: IRQ 0 is requested.
  void raise_timer();
  // A timer interrupt is requested, not masked and nothing is in service on the master.
  bool timer_ready() const { return (master_.irr & ~master_.imr & 1U) != 0 && (master_.isr & 1U) == 0; }
  // The processor takes the timer interrupt: the request moves into service.
  void take_timer();
  // The request is dropped without being served.
  void drop_timer();

  bool timer_requested() const { return (master_.irr & 1U) != 0; }
  bool timer_in_service() const { return (master_.isr & 1U) != 0; }
  BYTE master_in_service() const { return master_.isr; }
  BYTE slave_in_service() const { return slave_.isr; }

 private:
  struct Chip {
    BYTE irr = 0;
    BYTE isr = 0;
    BYTE imr = 0;
    bool read_isr = false;
    int init_step = 0;  // the initialisation word the data port expects next (2 to 4), or 0
    bool expect_icw4 = false;
    bool single = false;

    void command(BYTE value);
    void data(BYTE value);
  };

  Chip* chip_for(WORD port);

  Chip master_;
  Chip slave_;
};

}  // namespace pc
