#pragma once
// The PC's interval timer (an 8254), channel 0, as a device on the I/O bus: the control port
// 0x43 and the count port 0x40 (0x41 and 0x42, channels 1 and 2, are claimed and ignored).
//
// Channel 0 counts the 1,193,181 Hz input clock and raises IRQ 0 once per period. A control
// word for channel 0 stops it; once the count is complete (low then high byte for 0x34) it
// starts again with the new count at the next input clock edge, so its interrupts fall at
// exact whole counts of the input clock. A count of 0 means 65536. A count rewritten without
// a control word takes over at the end of the period in progress, as in mode 2. Modes 2 and 3
// repeat; modes 0 and 4 interrupt once; modes 1 and 5 wait for a gate edge that channel 0
// never sees. It runs from the machine's start with 65536, as a PC's BIOS leaves it.
#include <cstdint>
#include <limits>

#include "pc/io_bus.h"
#include "pc/machine_time.h"

namespace pc {

class IntervalTimer final : public IoDevice {
 public:
  static constexpr WORD channel0_port = 0x40;
  static constexpr WORD control_port = 0x43;
  static constexpr Time never = std::numeric_limits<Time>::max();

  explicit IntervalTimer(const TimeSource& clock);

  bool claims(WORD port) const override;
  WORD in16(WORD port) override;               // 0x40: the count of channel 0 at this moment
  void out16(WORD port, WORD value) override;  // low byte to the port, high byte to the next
  void out8(WORD port, BYTE value) override;

  // The moment of the next interrupt; `never` while the channel is stopped.
  Time next_interrupt() const { return next_interrupt_; }
  // The interrupt at next_interrupt() has been raised: moves on to the one after.
  void interrupt_raised();

  // The period in force, in input clock counts (1 ... 65536).
  std::uint32_t period() const { return period_; }
  bool running() const { return running_; }

 private:
  void write_control(BYTE value);
  void write_count_byte(BYTE value);
  void start(std::uint64_t edge);

  enum class Access : std::uint8_t { low_only, high_only, low_then_high };

  const TimeSource& clock_;
  Access access_ = Access::low_then_high;
  bool expect_high_ = false;  // low byte written, high byte still to come
  WORD count_written_ = 0;
  bool stopped_by_control_ = false;  // a control word came; counting waits for the count
  bool periodic_ = true;             // modes 2 and 3; the others count once
  bool gated_ = false;               // modes 1 and 5 wait for a gate edge that never comes
  bool reload_pending_ = false;      // a new count waits for the end of the period
  std::uint32_t pending_period_ = 0;

  bool running_ = true;
  std::uint32_t period_ = 65536;
  std::uint64_t period_start_ = 0;  // input clock edge at which the period in progress began
  Time next_interrupt_ = 0;
};

// 0 loads 65536.
constexpr std::uint32_t timer_period(WORD count) { return count == 0 ? 65536U : count; }

}  // namespace pc
