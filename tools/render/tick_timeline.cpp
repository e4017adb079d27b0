/*
 * Writes a CSV line for each call of tick into a pending file, which is committed only if close
 * finds no failure. Write errors along the way are just remembered in failed_, so close must be
 * called to learn of them.
 */
#include "tick_timeline.h"

#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <utility>

namespace render {

std::unique_ptr<TickTimeline> TickTimeline::create(const std::string& path, std::string& error) {
  auto pending = std::make_unique<host::PendingFile>();
  if (!pending->open(path, error)) return nullptr;
  std::FILE* file = fdopen(pending->descriptor(), "w");
  if (file == nullptr) {
    error = std::strerror(errno);
    ::close(pending->descriptor());
    return nullptr;
  }
  std::unique_ptr<TickTimeline> timeline(new TickTimeline(file, std::move(pending)));
  if (std::fputs("frame,pos,pattern,row,tick,speed,bpm\n", file) < 0) timeline->failed_ = true;
  return timeline;
}

TickTimeline::TickTimeline(std::FILE* file, std::unique_ptr<host::PendingFile> pending)
    : file_(file), pending_(std::move(pending)) {
  static constexpr std::size_t buffer_size = 1 << 16;
  // setvbuf has to come before any output on the stream, so create writes the heading only after
  // construction.
  std::setvbuf(file_, nullptr, _IOFBF, buffer_size);
}

TickTimeline::~TickTimeline() {
  if (file_ != nullptr) std::fclose(file_);
}

void TickTimeline::discard() {
  if (file_ != nullptr) std::fclose(file_);
  // Null makes later calls of tick do nothing and keeps the destructor from closing twice.
  file_ = nullptr;
  pending_->discard();
}

void TickTimeline::tick(std::int64_t frame, const PLAYSTATE& before, const SONG& song_record) {
  if (file_ == nullptr) return;
  // Positions from 128 up report pattern 0 rather than index the list.
  const unsigned pattern = before.pos < 128 ? song_record.position[before.pos] : 0;
  if (std::fprintf(file_, "%" PRId64 ",%u,%u,%u,%u,%u,%u\n", frame, unsigned{before.pos}, pattern, unsigned{before.row},
                   unsigned{before.tick}, unsigned{before.speed}, unsigned{before.bpm}) < 0)
    failed_ = true;
}

bool TickTimeline::close(std::string& error) {
  if (file_ == nullptr) return !failed_;
  if (std::fflush(file_) != 0 || std::ferror(file_) != 0) failed_ = true;
  // Saved before fclose can change it; if it is 0, EIO is reported.
  const int saved = errno;
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  if (failed_) {
    error = std::strerror(saved != 0 ? saved : EIO);
    pending_->discard();
    return false;
  }
  return pending_->commit(error);
}

}  // namespace render
