#pragma once
// Where one pass through the song ends: at the song end (the position passing the last one),
// or at a row start at a (position, row) already played in this pass. Rows that a pattern
// loop plays again do not count: each loop-back forgets the rows from the loop start on.
// What counts as one play of the song, for quenda-render's --loops and quenda's QUENDA_LOOPS.
//
// The machine knows nothing of the program, so the song's place comes as any record with the
// player's names for it (`pos`, `row`, `tick`: the player's `play`), and the end of a tick as
// one with `loopback` and `songend` (the player's flow hook's).
#include <bitset>
#include <cstddef>
#include <cstdint>

namespace host {

class PassTracker {
 public:
  // With `play` as it stands before a tick: true when that tick would be the first of the next
  // pass (never for the very first tick, which begins the first pass).
  template <class Place>
  bool starts_next_pass(const Place& before) const {
    return starts_next_pass_at(before.pos, before.row, before.tick);
  }
  // The tick runs: it is counted in the pass it belongs to.
  template <class Place>
  void tick_runs(const Place& before) {
    tick_runs_at(before.pos, before.row, before.tick);
  }
  // The tick is over: what its end did to the song's place, and `play` as it leaves it.
  template <class Flow, class Place>
  void tick_flow(const Flow& flow, const Place& after) {
    tick_ended(flow.loopback != 0, flow.songend != 0, after.pos, after.row);
  }

  // Passes begun so far (1 from the first tick on).
  int passes_begun() const { return passes_; }

 private:
  bool starts_next_pass_at(std::uint8_t pos, std::uint8_t row, std::uint8_t tick) const;
  void tick_runs_at(std::uint8_t pos, std::uint8_t row, std::uint8_t tick);
  void tick_ended(bool loopback, bool songend, std::uint8_t pos, std::uint8_t row);
  static std::size_t index(std::uint8_t pos, std::uint8_t row) { return static_cast<std::size_t>(pos) * 256 + row; }

  std::bitset<256 * 256> played_;
  bool song_ended_ = false;
  int passes_ = 0;
};

}  // namespace host
