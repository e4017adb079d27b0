#include "player_start.h"

namespace offline {
namespace {

constexpr std::uint16_t timer_mode_port = 0x43;
constexpr std::uint16_t timer_channel0_port = 0x40;
constexpr std::uint8_t channel0_rate_generator = 0x34;  // channel 0, low then high byte, mode 2

}  // namespace

bool PlayerStart::count_taken(bool program_vector, std::uint64_t frame) {
  if (first_frame_ || !program_vector) return false;
  first_frame_ = frame;
  return true;
}

bool PlayerStart::timer_byte_takes_count(std::uint16_t port, std::uint8_t value) {
  if (port == timer_mode_port) {
    // A latch command or a control word for another channel leaves channel 0's loading alone.
    const bool channel0 = (value >> 6) == 0;
    const bool latch = ((value >> 4) & 3) == 0;
    if (channel0 && !latch) count_bytes_ = value == channel0_rate_generator ? 0 : -1;
    return false;
  }
  if (port != timer_channel0_port || count_bytes_ < 0) return false;
  if (++count_bytes_ < 2) return false;
  count_bytes_ = -1;
  return true;
}

std::optional<std::uint64_t> PlayerStart::end_frame() const {
  if (!first_frame_ || !run_frames_) return std::nullopt;
  return *first_frame_ + *run_frames_;
}

}  // namespace offline
