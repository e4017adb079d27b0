#pragma once
// The tick timeline of a render as CSV: one line per tick with the player's state before it
// and the frame of the output file at which its interrupt came.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "loader/song.h"
#include "player/player_state.h"

namespace render {

class TickTimeline {
 public:
  // Creates the file and writes the header. Null on failure, with the reason in `error`.
  static std::unique_ptr<TickTimeline> create(const std::string& path, std::string& error);
  ~TickTimeline();  // a timeline neither closed nor discarded is closed
  TickTimeline(const TickTimeline&) = delete;
  TickTimeline& operator=(const TickTimeline&) = delete;

  void tick(std::int64_t frame, const PLAYSTATE& before, const SONG& song_record);
  // Writes out and closes the file; false on failure, with the reason in `error`.
  bool close(std::string& error);
  // Closes and removes the file (the render failed).
  void discard();

 private:
  TickTimeline(std::FILE* file, std::string path);
  std::FILE* file_;
  std::string path_;
  bool failed_ = false;
};

}  // namespace render
