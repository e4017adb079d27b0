#pragma once
// The tick timeline of a render as CSV: one line per tick with the player's state before it
// and the frame of the output file at which its interrupt came. Like the sound file it is a
// pending file: it gets its name when the render is complete, and a failed render leaves any
// file of that name as it was.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "host/pending_file.h"
#include "loader/song.h"
#include "player/player_state.h"

namespace render {

class TickTimeline {
 public:
  // Creates the temporary file and writes the header. Null on failure, with the reason in `error`.
  static std::unique_ptr<TickTimeline> create(const std::string& path, std::string& error);
  ~TickTimeline();  // a timeline neither closed nor discarded is discarded
  TickTimeline(const TickTimeline&) = delete;
  TickTimeline& operator=(const TickTimeline&) = delete;

  void tick(std::int64_t frame, const PLAYSTATE& before, const SONG& song_record);
  // Writes out and closes the file and gives it its name; false on failure, with the reason in
  // `error` (the temporary file is then gone).
  bool close(std::string& error);
  // Closes and removes the temporary file (the render failed).
  void discard();

 private:
  TickTimeline(std::FILE* file, std::unique_ptr<host::PendingFile> pending);
  std::FILE* file_;
  std::unique_ptr<host::PendingFile> pending_;
  bool failed_ = false;
};

}  // namespace render
