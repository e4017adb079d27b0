#include "pc/interval_timer.h"

namespace pc {

IntervalTimer::IntervalTimer(const TimeSource& clock) : clock_(clock) { start(0); }

bool IntervalTimer::claims(WORD port) const { return port >= 0x40 && port <= 0x43; }

WORD IntervalTimer::in16(WORD port) {
  if (port != channel0_port) return 0xFFFF;
  if (!running_) return count_written_;
  const std::uint64_t edge = static_cast<std::uint64_t>(clock_.now() / time_units_per_timer_count);
  const std::uint64_t elapsed = edge >= period_start_ ? edge - period_start_ : 0;
  return static_cast<WORD>(period_ - elapsed % period_);
}

void IntervalTimer::out16(WORD port, WORD value) {
  out8(port, static_cast<BYTE>(value & 0xFF));
  out8(static_cast<WORD>(port + 1), static_cast<BYTE>(value >> 8));
}

void IntervalTimer::out8(WORD port, BYTE value) {
  if (port == control_port)
    write_control(value);
  else if (port == channel0_port)
    write_count_byte(value);
  // channels 1 and 2 are not wired to anything the machine uses
}

void IntervalTimer::write_control(BYTE value) {
  if ((value >> 6) != 0) return;  // another channel, or the read-back command
  const unsigned access = (value >> 4) & 3U;
  if (access == 0) return;  // counter latch: counting goes on
  access_ = access == 1 ? Access::low_only : access == 2 ? Access::high_only : Access::low_then_high;
  const unsigned mode = (value >> 1) & 7U;
  periodic_ = (mode & 2U) != 0;     // modes 2 and 3 (and their aliases 6 and 7)
  gated_ = mode == 1 || mode == 5;  // wait for a gate edge that channel 0 never sees
  expect_high_ = false;
  reload_pending_ = false;
  stopped_by_control_ = true;
  running_ = false;
  next_interrupt_ = never;
}

void IntervalTimer::write_count_byte(BYTE value) {
  switch (access_) {
    case Access::low_only: count_written_ = value; break;
    case Access::high_only: count_written_ = static_cast<WORD>(value << 8); break;
    case Access::low_then_high:
      if (!expect_high_) {
        count_written_ = value;
        expect_high_ = true;
        return;  // the count is complete only with its high byte
      }
      count_written_ = static_cast<WORD>((count_written_ & 0xFF) | (value << 8));
      expect_high_ = false;
      break;
  }
  if (stopped_by_control_ || !running_) {
    stopped_by_control_ = false;
    if (gated_) return;
    start(timer_edge_at_or_after(clock_.now()));
  } else if (periodic_) {
    reload_pending_ = true;  // the period in progress runs out first
    pending_period_ = timer_period(count_written_);
  }
}

void IntervalTimer::start(std::uint64_t edge) {
  running_ = true;
  period_ = timer_period(count_written_);
  period_start_ = edge;
  next_interrupt_ = timer_edge(period_start_ + period_);
}

void IntervalTimer::interrupt_raised() {
  if (!running_) return;
  period_start_ += period_;
  if (!periodic_) {
    running_ = false;
    next_interrupt_ = never;
    return;
  }
  if (reload_pending_) {
    period_ = pending_period_;
    reload_pending_ = false;
  }
  next_interrupt_ = timer_edge(period_start_ + period_);
}

}  // namespace pc
