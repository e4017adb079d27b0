#pragma once
// Where one pass through the song ends: at the song end (the position passing the last one),
// or at a row start at a (position, row) already played in this pass. Rows that a pattern
// loop plays again do not count: each loop-back forgets the rows from the loop start on.
#include <bitset>

#include "player/player_hooks.h"
#include "player/player_state.h"

namespace render {

class PassTracker {
 public:
  // With `play` as it stands before a tick: true when that tick would be the first of the next
  // pass (never for the very first tick, which begins the first pass).
  bool starts_next_pass(const PLAYSTATE& before) const;
  // The tick runs: it is counted in the pass it belongs to.
  void tick_runs(const PLAYSTATE& before);
  // The tick is over: what its end did to the song's place, and `play` as it leaves it.
  void tick_flow(TICKFLOW flow, const PLAYSTATE& after);

  // Passes begun so far (1 from the first tick on).
  int passes_begun() const { return passes_; }

 private:
  static std::size_t index(BYTE pos, BYTE row) { return static_cast<std::size_t>(pos) * 256 + row; }

  std::bitset<256 * 256> played_;
  bool song_ended_ = false;
  int passes_ = 0;
};

}  // namespace render
