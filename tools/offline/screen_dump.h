#pragma once
// The text screen at the end of an offline run, as video memory holds it.
#include <cstdint>
#include <memory>
#include <string>

#include "host/pending_file.h"

namespace offline {

constexpr std::size_t screen_dump_bytes = 80 * 25 * 2;

// The --screen file of a run: an 80x25 text screen as video memory holds it, for each cell
// from the top left the character byte, then the attribute byte (4,000 bytes). It is a pending
// file, created under its temporary name before the run, so that a name that cannot be
// written fails at once, and given its name only when the run is complete.
class ScreenFile {
 public:
  ScreenFile() = default;
  ~ScreenFile();  // an unfinished file goes
  ScreenFile(const ScreenFile&) = delete;
  ScreenFile& operator=(const ScreenFile&) = delete;

  // Creates the temporary file; false with the reason in `error`. It is then the process's
  // open screen file, which write_screen_file() finds by its name.
  bool open(const std::string& path, std::string& error);
  // Writes the screen (once); false when it cannot be written.
  bool write(const std::uint8_t* cells);
  // Gives a written screen its name; a run that never reached its end leaves the old file as
  // it was. False with the reason in `error` when the screen could not be written or named.
  bool finish(std::string& error);
  // Removes the temporary file: the run failed.
  void discard();

  bool written() const { return written_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::unique_ptr<host::PendingFile> pending_;
  bool written_ = false;
  std::string failure_;
};

// Writes the screen into the process's open screen file of this name (ScreenFile::open);
// false when there is none or it cannot be written.
bool write_screen_file(const std::string& path, const std::uint8_t* cells);

}  // namespace offline
