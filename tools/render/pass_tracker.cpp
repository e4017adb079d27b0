/*
 * Counts the passes through a song from the player's state around each tick. For a tick, tick_runs
 * must come first with the state before it, then tick_flow with the state after it, which may
 * clear marks that tick_runs has just set.
 */
#include "pass_tracker.h"

namespace render {

bool PassTracker::starts_next_pass(const PLAYSTATE& before) const {
  if (passes_ == 0) return false;
  return song_ended_ || (before.tick == 0 && played_.test(index(before.pos, before.row)));
}

void PassTracker::tick_runs(const PLAYSTATE& before) {
  if (passes_ == 0 || starts_next_pass(before)) {
    played_.reset();
    song_ended_ = false;
    ++passes_;
  }
  if (before.tick == 0) played_.set(index(before.pos, before.row));
}

void PassTracker::tick_flow(TICKFLOW flow, const PLAYSTATE& after) {
  // With after.row at 16, rows 16 to 255 of that position are forgotten. The counter is an int
  // because a BYTE would wrap before reaching 256 and the loop would not end.
  if (flow.loopback != 0)
    for (int row = after.row; row < 256; ++row) played_.reset(index(after.pos, static_cast<BYTE>(row)));
  if (flow.songend != 0) song_ended_ = true;
}

}  // namespace render
