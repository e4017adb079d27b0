/*
 * Keeps one bit for each (position, row) whose tick 0 ran in this pass; meeting a set bit at tick
 * 0, or a song end, begins the next.
 */
#include "host/pass_tracker.h"

namespace host {

bool PassTracker::starts_next_pass_at(std::uint8_t pos, std::uint8_t row, std::uint8_t tick) const {
  if (passes_ == 0) return false;
  return song_ended_ || (tick == 0 && played_.test(index(pos, row)));
}

void PassTracker::tick_runs_at(std::uint8_t pos, std::uint8_t row, std::uint8_t tick) {
  if (passes_ == 0 || starts_next_pass_at(pos, row, tick)) {
    // Cleared before this tick's row is marked, so the new pass holds it.
    played_.reset();
    song_ended_ = false;
    ++passes_;
  }
  if (tick == 0) played_.set(index(pos, row));
}

void PassTracker::tick_ended(bool loopback, bool songend, std::uint8_t pos, std::uint8_t row) {
  if (loopback)
    for (int later = row; later < 256; ++later) played_.reset(index(pos, static_cast<std::uint8_t>(later)));
  if (songend) song_ended_ = true;
}

}  // namespace host
