#include "host/sound_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/pending_file.h"
#include "host/sound_format.h"
#include "pc/break_signal.h"

namespace host {

struct SoundSink {
  int fd = -1;
  int error = 0;        // the first the system gave
  bool stream = false;  // a pipe may be full for good: a break ends its writes

  void note(int system_error) {
    if (error == 0) error = system_error;
  }

  // Writes it all, or notes why not; the bytes written.
  std::size_t write(const void* bytes, std::size_t length) {
    const char* const start = static_cast<const char*>(bytes);
    std::size_t done = 0;
    while (done < length) {
      if (stream && pc::break_signal() != 0) {
        note(EINTR);
        break;
      }
      const ssize_t written = ::write(fd, start + done, std::min<std::size_t>(length - done, 1 << 30));
      if (written < 0 && (errno == EINTR || errno == EAGAIN) && pc::break_signal() == 0) {
        // A pipe left non-blocking by whoever opened it waits for its reader, never past a break.
        if (errno == EAGAIN) {
          pollfd ready{fd, POLLOUT, 0};
          ::poll(&ready, 1, 100);
        }
        continue;
      }
      if (written <= 0) {
        note(written < 0 ? errno : ENOSPC);
        break;
      }
      done += static_cast<std::size_t>(written);
    }
    return done;
  }
};

namespace {

SNDFILE* handle(void* file) { return static_cast<SNDFILE*>(file); }

// The library's file operations, on the sink. A short write tells the library; the sink keeps
// the reason, which the library may drop.
SoundSink& sink_of(void* user) { return *static_cast<SoundSink*>(user); }
sf_count_t sink_length(void* user) {
  struct stat info {};
  return ::fstat(sink_of(user).fd, &info) == 0 ? info.st_size : 0;
}
sf_count_t sink_seek(sf_count_t offset, int whence, void* user) {
  const off_t at = ::lseek(sink_of(user).fd, offset, whence);
  if (at < 0) sink_of(user).note(errno);
  return at;
}
sf_count_t sink_read(void* bytes, sf_count_t count, void* user) {
  const ssize_t got = ::read(sink_of(user).fd, bytes, static_cast<std::size_t>(count));
  return got > 0 ? got : 0;
}
sf_count_t sink_write(const void* bytes, sf_count_t count, void* user) {
  return static_cast<sf_count_t>(sink_of(user).write(bytes, static_cast<std::size_t>(count)));
}
sf_count_t sink_tell(void* user) { return ::lseek(sink_of(user).fd, 0, SEEK_CUR); }

// Little-endian fields of a WAV header.
unsigned char* put_le(unsigned char* at, std::uint32_t value, int bytes) {
  for (int k = 0; k < bytes; ++k) *at++ = static_cast<unsigned char>(value >> (8 * k));
  return at;
}
unsigned char* put_tag(unsigned char* at, const char* tag) {
  std::memcpy(at, tag, 4);
  return at + 4;
}

// The canonical 44-byte header of a 16-bit stereo PCM WAV file whose data is `data_bytes`
// long; 0xFFFFFFFF: unknown, in both sizes.
void wav_header(unsigned char (&header)[44], std::uint32_t data_bytes) {
  constexpr std::uint32_t unknown = 0xFFFFFFFFU;
  unsigned char* at = put_tag(header, "RIFF");
  at = put_le(at, data_bytes == unknown ? unknown : data_bytes + 36, 4);
  at = put_tag(put_tag(at, "WAVE"), "fmt ");
  at = put_le(at, 16, 4);  // the format chunk's size
  at = put_le(at, 1, 2);   // PCM
  at = put_le(at, 2, 2);   // channels
  at = put_le(at, SoundFile::frame_rate, 4);
  at = put_le(at, SoundFile::frame_rate * 4, 4);  // bytes per second
  at = put_le(at, 4, 2);                          // bytes per frame
  at = put_le(at, 16, 2);                         // bits per sample
  put_le(put_tag(at, "data"), data_bytes, 4);
}

}  // namespace

std::unique_ptr<SoundFile> SoundFile::create(const std::string& path, std::string& error, Format format) {
  const int library_format = format == Format::wav ? (SF_FORMAT_WAV | SF_FORMAT_PCM_16) : sound_format_for_name(path);
  if (library_format == 0) {
    error = unknown_kind_reason(path);
    return nullptr;
  }
  auto pending = std::make_unique<PendingFile>();
  if (!pending->open(path, error)) return nullptr;
  auto sink = std::make_unique<SoundSink>();
  sink->fd = pending->descriptor();

  SF_INFO info{};
  info.samplerate = frame_rate;
  info.channels = 2;
  info.format = library_format;
  SF_VIRTUAL_IO calls{sink_length, sink_seek, sink_read, sink_write, sink_tell};
  SNDFILE* file = sf_open_virtual(&calls, SFM_WRITE, &info, sink.get());
  if (file == nullptr || sink->error != 0) {
    error = sink->error != 0 ? std::strerror(sink->error) : sf_strerror(nullptr);
    if (file != nullptr) sf_close(file);
    ::close(sink->fd);
    return nullptr;  // the pending file removes its temporary file
  }
  return std::unique_ptr<SoundFile>(
      new SoundFile(path, std::move(pending), std::move(sink), file, most_frames_of(library_format)));
}

std::unique_ptr<SoundFile> SoundFile::create_stream(int descriptor, std::string& error) {
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
    error = std::strerror(flags < 0 ? errno : EBADF);
    return nullptr;
  }
  auto sink = std::make_unique<SoundSink>();
  sink->fd = descriptor;
  sink->stream = true;
  std::unique_ptr<SoundFile> file(new SoundFile("-", nullptr, std::move(sink), nullptr, UINT64_MAX));
  // A file it may seek in gets its sizes at the end (not one opened for appending, where every
  // write lands at the end).
  const off_t start = ::lseek(descriptor, 0, SEEK_CUR);
  if (start >= 0 && (flags & O_APPEND) == 0) file->stream_start_ = start;
  return file;
}

SoundFile::SoundFile(std::string path, std::unique_ptr<PendingFile> pending, std::unique_ptr<SoundSink> sink,
                     void* file, std::uint64_t most_frames)
    : path_(std::move(path)),
      pending_(std::move(pending)),
      sink_(std::move(sink)),
      file_(file),
      most_frames_(most_frames),
      run_(new std::int16_t[2 * run_frames]) {}

SoundFile::~SoundFile() { discard(); }

void SoundFile::discard() {
  if (file_ != nullptr) {
    sf_close(handle(file_));
    file_ = nullptr;
  }
  if (pending_ && open_) ::close(sink_->fd);
  open_ = false;
  if (pending_) pending_->discard();
}

void SoundFile::lower_frame_limit(std::uint64_t most) { most_frames_ = std::min(most_frames_, most); }

// Few large writes cost the system far less than one per block of frames.
bool SoundFile::write(const std::int16_t* frames, std::size_t count) {
  if (!open_ || !failure_.empty() || limit_reached_) return false;
  // Only a WAV file has a limit. Past it the file's sizes would wrap: it stops there instead of
  // lying about its length.
  const bool past_limit = count > most_frames_ - frames_written_;
  if (past_limit) count = static_cast<std::size_t>(most_frames_ - frames_written_);
  while (count > 0) {
    const std::size_t n = std::min(count, run_frames - run_count_);
    std::int16_t* to = run_.get() + 2 * run_count_;
    if (gain_ == 1.0) {
      std::memcpy(to, frames, 4 * n);
    } else {
      for (std::size_t k = 0; k < 2 * n; ++k) {
        const long v = std::lround(frames[k] * gain_);
        to[k] = static_cast<std::int16_t>(std::clamp(v, -32768L, 32767L));
      }
    }
    run_count_ += n;
    frames_written_ += n;
    frames += 2 * n;
    count -= n;
    if (run_count_ == run_frames && !write_run()) return false;
  }
  if (past_limit) {
    limit_reached_ = true;
    if (!keep_at_limit_) failure_ = too_long_reason(most_frames_);
    return false;
  }
  return true;
}

void SoundFile::set_gain(double db) { gain_ = db == 0.0 ? 1.0 : std::pow(10.0, db / 20.0); }

bool SoundFile::write_run() {
  if (run_count_ == 0) return true;
  const std::size_t count = run_count_;
  run_count_ = 0;
  if (file_ == nullptr) {  // a stream: the header first, then little-endian samples as they are
    if (!stream_started_ && !start_stream()) return false;
    if constexpr (std::endian::native != std::endian::little)
      for (std::size_t k = 0; k < 2 * count; ++k)
        run_[k] = static_cast<std::int16_t>(static_cast<std::uint16_t>(run_[k]) >> 8 |
                                            static_cast<std::uint16_t>(run_[k]) << 8);
    if (sink_->write(run_.get(), 4 * count) != 4 * count) {
      failure_ = std::strerror(sink_->error);
      return false;
    }
    return true;
  }
  const auto wanted = static_cast<sf_count_t>(count);
  const sf_count_t written = sf_writef_short(handle(file_), run_.get(), wanted);
  if (written != wanted || sink_->error != 0) {
    failure_ = sink_->error != 0 ? std::strerror(sink_->error) : sf_strerror(handle(file_));
    return false;
  }
  return true;
}

// A stream's header goes out with its first frames (or at its end), so that a run that fails
// before it plays writes nothing.
bool SoundFile::start_stream() {
  stream_started_ = true;
  unsigned char header[44];
  wav_header(header, 0xFFFFFFFFU);
  if (sink_->write(header, sizeof header) == sizeof header) return true;
  failure_ = std::strerror(sink_->error);
  return false;
}

// The sizes of a stream written to a file go into its header.
bool SoundFile::finish_stream() {
  const std::uint64_t data_bytes = frames_written_ * 4;
  if (stream_start_ < 0 || data_bytes > most_frames_of(SF_FORMAT_WAV) * 4) return true;
  unsigned char header[44];
  wav_header(header, static_cast<std::uint32_t>(data_bytes));
  if (::pwrite(sink_->fd, header, sizeof header, stream_start_) == static_cast<ssize_t>(sizeof header)) return true;
  sink_->note(errno != 0 ? errno : EIO);
  return false;
}

bool SoundFile::finish(std::string& error) {
  if (!open_) {
    error = "the file is already closed";
    return false;
  }
  if (failure_.empty() && write_run()) {
    if (file_ == nullptr) {
      if (stream_started_ || start_stream()) finish_stream();
      open_ = false;
      if (sink_->error != 0) failure_ = std::strerror(sink_->error);
    } else {
      const int closed = sf_close(handle(file_));
      file_ = nullptr;
      open_ = false;
      // The system's reason first: the library's code may be a wrong one, or none.
      if (::close(sink_->fd) != 0) sink_->note(errno);
      std::string reason;
      if (sink_->error != 0)
        failure_ = std::strerror(sink_->error);
      else if (closed != 0)
        failure_ = sf_error_number(closed);
      else if (!pending_->commit(reason))
        failure_ = reason;
    }
  }
  if (!failure_.empty()) {
    error = failure_;
    discard();
    return false;
  }
  if (limit_reached_) {
    error = too_long_reason(most_frames_) + ": it holds the first " + frames_as_time(most_frames_);
    return false;
  }
  return true;
}

}  // namespace host
