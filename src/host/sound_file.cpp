#include "host/sound_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace host {
namespace {

// The temporary names of unfinished files, kept in plain storage so that a signal handler
// can remove them.
constexpr int most_unfinished = 4;
constexpr std::size_t longest_name = 4096;
char unfinished_names[most_unfinished][longest_name];
std::atomic<bool> unfinished_used[most_unfinished];

int remember_unfinished(const std::string& name) {
  if (name.size() >= longest_name) return -1;
  for (int slot = 0; slot < most_unfinished; ++slot) {
    bool expected = false;
    if (unfinished_used[slot].compare_exchange_strong(expected, true)) {
      // The name is in place before the slot counts.
      unfinished_used[slot].store(false);
      std::memcpy(unfinished_names[slot], name.c_str(), name.size() + 1);
      unfinished_used[slot].store(true);
      return slot;
    }
  }
  return -1;
}

void forget_unfinished(int slot) {
  if (slot >= 0) unfinished_used[slot].store(false);
}

SNDFILE* handle(void* file) { return static_cast<SNDFILE*>(file); }

}  // namespace

bool is_flac_name(const std::string& path) {
  if (path.size() < 5) return false;
  const char* end = path.c_str() + path.size() - 5;
  return strncasecmp(end, ".flac", 5) == 0;
}

void remove_unfinished_sound_files() {
  for (int slot = 0; slot < most_unfinished; ++slot)
    if (unfinished_used[slot].load()) ::unlink(unfinished_names[slot]);
}

std::unique_ptr<SoundFile> SoundFile::create(const std::string& path, std::string& error, Format format) {
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty()) {
    error = "no file name";
    return nullptr;
  }
  std::string temporary;
  int fd = -1;
  int slot = -1;
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    // A device or a pipe is written in place: renaming a finished file over it would replace it.
    fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
      error = std::strerror(errno);
      return nullptr;
    }
  }
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = directory + "." + base + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".part";
    fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  if (!temporary.empty()) slot = remember_unfinished(temporary);

  SF_INFO info{};
  info.samplerate = frame_rate;
  info.channels = 2;
  const bool flac = format == Format::by_name && is_flac_name(path);
  info.format = flac ? (SF_FORMAT_FLAC | SF_FORMAT_PCM_16) : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
  if (file == nullptr) {
    error = sf_strerror(nullptr);
    ::close(fd);
    if (!temporary.empty()) ::unlink(temporary.c_str());
    forget_unfinished(slot);
    return nullptr;
  }
  return std::unique_ptr<SoundFile>(new SoundFile(path, temporary, file, slot));
}

SoundFile::SoundFile(std::string path, std::string temporary, void* file, int slot)
    : path_(std::move(path)),
      temporary_(std::move(temporary)),
      file_(file),
      slot_(slot),
      run_(new std::int16_t[2 * run_frames]) {}

SoundFile::~SoundFile() { discard(); }

void SoundFile::discard() {
  if (file_ != nullptr) {
    sf_close(handle(file_));
    file_ = nullptr;
  }
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
  forget_unfinished(slot_);
  slot_ = -1;
}

// Few large writes cost the system far less than one per block of frames.
bool SoundFile::write(const std::int16_t* frames, std::size_t count) {
  if (file_ == nullptr || !failure_.empty()) return false;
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
    const int closed = sf_close(handle(file_));
    file_ = nullptr;
    if (closed != 0) {
      failure_ = sf_error_number(closed);
    } else if (!temporary_.empty() && std::rename(temporary_.c_str(), path_.c_str()) != 0) {
      failure_ = std::strerror(errno);
    } else {
      temporary_.clear();
    }
  }
  if (!failure_.empty()) {
    error = failure_;
    discard();
    return false;
  }
  forget_unfinished(slot_);
  slot_ = -1;
  return true;
}

}  // namespace host
