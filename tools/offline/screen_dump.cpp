/*
 * Writes the screen to a temporary file that takes its real name only when finish() finds it
 * completely written. The order is open(), one write(), then finish(); discard() or the destructor
 * drops the file at any point before that. A failed write is remembered in failure_, so finish()
 * can report it later.
 */
#include "screen_dump.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace offline {
namespace {

ScreenFile* open_screen_file = nullptr;  // the run's own, for the machine that holds only its name

}  // namespace

ScreenFile::~ScreenFile() { discard(); }

bool ScreenFile::open(const std::string& path, std::string& error) {
  // Opening again drops an unfinished earlier file first.
  discard();
  auto pending = std::make_unique<host::PendingFile>();
  if (!pending->open(path, error)) return false;
  path_ = path;
  pending_ = std::move(pending);
  written_ = false;
  failure_.clear();
  open_screen_file = this;
  return true;
}

bool ScreenFile::write(const std::uint8_t* cells) {
  if (!pending_ || written_ || !failure_.empty()) return false;
  const int fd = pending_->descriptor();
  std::size_t done = 0;
  while (done < screen_dump_bytes) {
    const ssize_t n = ::write(fd, cells + done, screen_dump_bytes - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so it is reported as a full disk.
      failure_ = std::strerror(n < 0 ? errno : ENOSPC);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  written_ = true;
  return true;
}

bool ScreenFile::finish(std::string& error) {
  if (!pending_) return true;
  // Closing can still report a write error, so it comes before the commit; an earlier failure
  // keeps its own reason.
  if (::close(pending_->descriptor()) != 0 && failure_.empty()) failure_ = std::strerror(errno);
  std::unique_ptr<host::PendingFile> pending = std::move(pending_);
  if (open_screen_file == this) open_screen_file = nullptr;
  if (!failure_.empty()) {
    error = failure_;
    pending->discard();
    return false;
  }
  if (!written_) {
    pending->discard();
    return true;
  }
  return pending->commit(error);
}

void ScreenFile::discard() {
  if (open_screen_file == this) open_screen_file = nullptr;
  if (!pending_) return;
  ::close(pending_->descriptor());
  pending_->discard();
  pending_.reset();
}

bool write_screen_file(const std::string& path, const std::uint8_t* cells) {
  // The name must match the opened path character for character.
  return open_screen_file != nullptr && open_screen_file->path() == path && open_screen_file->write(cells);
}

}  // namespace offline
