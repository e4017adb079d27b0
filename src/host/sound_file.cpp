/*
 * Gathers 16-bit stereo frames in a buffer and hands them to libsndfile in runs, which writes them
 * through a pending file's descriptor. write() fills the buffer and write_run() empties it;
 * finish() flushes the rest, closes the library's handle and only then commits the name. The first
 * failure stays in failure_, which makes later writes return false and finish() discard the file.
 */
#include "host/sound_file.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/pending_file.h"
#include "host/sound_format.h"

namespace host {
namespace {

SNDFILE* handle(void* file) { return static_cast<SNDFILE*>(file); }

}  // namespace

void remove_unfinished_sound_files() { remove_unfinished_files(); }

std::unique_ptr<SoundFile> SoundFile::create(const std::string& path, std::string& error, Format format) {
  const int library_format = format == Format::wav ? (SF_FORMAT_WAV | SF_FORMAT_PCM_16) : sound_format_for_name(path);
  if (library_format == 0) {
    error = unknown_kind_reason(path);
    return nullptr;
  }
  auto pending = std::make_unique<PendingFile>();
  if (!pending->open(path, error)) return nullptr;

  SF_INFO info{};
  info.samplerate = frame_rate;
  info.channels = 2;
  info.format = library_format;
  // SF_TRUE hands the descriptor over, so sf_close() closes it too.
  SNDFILE* file = sf_open_fd(pending->descriptor(), SFM_WRITE, &info, SF_TRUE);
  if (file == nullptr) {
    error = sf_strerror(nullptr);
    ::close(pending->descriptor());
    return nullptr;  // the pending file removes its temporary file
  }
  return std::unique_ptr<SoundFile>(new SoundFile(path, std::move(pending), file, most_frames_of(library_format)));
}

SoundFile::SoundFile(std::string path, std::unique_ptr<PendingFile> pending, void* file, std::uint64_t most_frames)
    : path_(std::move(path)),
      pending_(std::move(pending)),
      file_(file),
      most_frames_(most_frames),
      run_(new std::int16_t[2 * run_frames]) {}

SoundFile::~SoundFile() { discard(); }

// Clearing file_ keeps a second call, such as the destructor's after a failed finish(), from
// closing the handle twice.
void SoundFile::discard() {
  if (file_ != nullptr) {
    sf_close(handle(file_));
    file_ = nullptr;
  }
  pending_->discard();
}

void SoundFile::lower_frame_limit(std::uint64_t most) { most_frames_ = std::min(most_frames_, most); }

// Few large writes cost the system far less than one per block of frames.
bool SoundFile::write(const std::int16_t* frames, std::size_t count) {
  if (file_ == nullptr || !failure_.empty() || limit_reached_) return false;
  // Only a WAV file has a limit. Past it the file's sizes would wrap: it stops there instead of
  // lying about its length.
  const bool past_limit = count > most_frames_ - frames_written_;
  // With a limit of 100 and 90 frames taken, a write of 25 takes 10 and then returns false.
  if (past_limit) count = static_cast<std::size_t>(most_frames_ - frames_written_);
  while (count > 0) {
    const std::size_t n = std::min(count, run_frames - run_count_);
    std::int16_t* to = run_.get() + 2 * run_count_;
    if (gain_ == 1.0) {
      std::memcpy(to, frames, 4 * n);
    } else {
      for (std::size_t k = 0; k < 2 * n; ++k) {
        // At +6 dB the gain is about 1.995: a sample of 20000 becomes 39905 and is held to 32767.
        const long v = std::lround(frames[k] * gain_);
        to[k] = static_cast<std::int16_t>(std::clamp(v, -32768L, 32767L));
      }
    }
    run_count_ += n;
    frames_written_ += n;
    frames += 2 * n;
    count -= n;
    // A full run is written at once, so the next pass finds room and n is never 0.
    if (run_count_ == run_frames && !write_run()) return false;
  }
  if (past_limit) {
    limit_reached_ = true;
    // When the file is kept, failure_ stays empty so that finish() still completes it.
    if (!keep_at_limit_) failure_ = too_long_reason(most_frames_);
    return false;
  }
  return true;
}

void SoundFile::set_gain(double db) { gain_ = db == 0.0 ? 1.0 : std::pow(10.0, db / 20.0); }

bool SoundFile::write_run() {
  if (run_count_ == 0) return true;
  const auto wanted = static_cast<sf_count_t>(run_count_);
  run_count_ = 0;
  const sf_count_t written = sf_writef_short(handle(file_), run_.get(), wanted);
  if (written != wanted) {
    failure_ = sf_strerror(handle(file_));
    if (failure_.empty() || failure_ == "No Error.") failure_ = std::strerror(errno != 0 ? errno : EIO);
    return false;
  }
  return true;
}

bool SoundFile::finish(std::string& error) {
  if (file_ == nullptr) {
    error = "the file is already closed";
    return false;
  }
  if (failure_.empty() && write_run()) {
    // Closing can still write data and the header's final sizes, so its result decides whether the
    // file may be committed.
    const int closed = sf_close(handle(file_));
    file_ = nullptr;
    if (closed != 0) {
      failure_ = sf_error_number(closed);
    } else {
      std::string reason;
      if (!pending_->commit(reason)) failure_ = reason;
    }
  }
  if (!failure_.empty()) {
    error = failure_;
    discard();
    return false;
  }
  // The file is already committed here; false only reports that the sound was cut.
  if (limit_reached_) {
    error = too_long_reason(most_frames_) + ": it holds the first " + frames_as_time(most_frames_);
    return false;
  }
  return true;
}

}  // namespace host
