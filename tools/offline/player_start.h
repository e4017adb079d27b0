#pragma once
// Where an offline run starts: the player starts in the frame in which the interval timer takes
// the first count loaded while the program's own routine is on vector 08h; a run of a given
// length ends that many frames later. quenda-render learns of the count from the player's hook,
// quenda-dos-run from the bytes the program writes to the timer's ports; both ask this rule.
#include <cstdint>
#include <optional>

namespace offline {

class PlayerStart {
 public:
  // `run_frames`: the run's length from the start (--seconds), or none.
  explicit PlayerStart(std::optional<std::uint64_t> run_frames) : run_frames_(run_frames) {}

  // The timer takes a new count at `frame`; `program_vector`: the program's own routine is on
  // vector 08h. True when the player starts with it.
  bool count_taken(bool program_vector, std::uint64_t frame);

  // A byte written to the timer's ports (0x43, 0x40): true when it is the high byte of a count
  // for channel 0 (mode byte 0x34, then low and high byte), the write with which the timer
  // takes the count.
  bool timer_byte_takes_count(std::uint16_t port, std::uint8_t value);

  bool started() const { return first_frame_.has_value(); }
  std::optional<std::uint64_t> first_frame() const { return first_frame_; }
  // The frame at which a run of the given length ends; none before the start or without a length.
  std::optional<std::uint64_t> end_frame() const;

 private:
  std::optional<std::uint64_t> run_frames_;
  std::optional<std::uint64_t> first_frame_;
  int count_bytes_ = -1;  // count bytes written since the mode byte; -1: no mode byte yet
};

}  // namespace offline
