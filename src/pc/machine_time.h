#pragma once
// The machine's time: one exact count, in units that divide evenly into the three clocks
// the machine runs on: the bus (1 µs per transfer), the interval timer's input clock
// (1,193,181 Hz) and the card's output (44,100 frames per second). No rounding, no drift:
// 2^128 units last longer than anyone will listen.
#include <cstdint>

namespace pc {

__extension__ typedef unsigned __int128 Time;

// lcm(1,000,000, 1,193,181, 44,100) units per second.
inline constexpr std::uint64_t time_units_per_second = 175'397'607'000'000;
inline constexpr std::uint64_t time_units_per_microsecond = time_units_per_second / 1'000'000;
inline constexpr std::uint64_t timer_input_hz = 1'193'181;
inline constexpr std::uint64_t time_units_per_timer_count = time_units_per_second / timer_input_hz;
inline constexpr std::uint64_t output_hz = 44'100;
inline constexpr std::uint64_t time_units_per_frame = time_units_per_second / output_hz;

static_assert(time_units_per_microsecond * 1'000'000 == time_units_per_second);
static_assert(time_units_per_timer_count * timer_input_hz == time_units_per_second);
static_assert(time_units_per_frame * output_hz == time_units_per_second);

// Frames whose end has been reached by time t: floor(t * 44100).
inline constexpr std::uint64_t frames_by(Time t) { return static_cast<std::uint64_t>(t / time_units_per_frame); }
// The moment frame n starts (and frame n - 1 ends).
inline constexpr Time frame_start(std::uint64_t n) { return Time{n} * time_units_per_frame; }
// The moment of the interval timer's input clock edge number `count`.
inline constexpr Time timer_edge(std::uint64_t count) { return Time{count} * time_units_per_timer_count; }
// The first input clock edge at or after t.
inline constexpr std::uint64_t timer_edge_at_or_after(Time t) {
  return static_cast<std::uint64_t>((t + time_units_per_timer_count - 1) / time_units_per_timer_count);
}

// Who knows the machine's current time (the devices ask it when they are written).
class TimeSource {
 public:
  virtual ~TimeSource() = default;
  virtual Time now() const = 0;
};

}  // namespace pc
