#include "host/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace host {
namespace {

// The temporary names of unfinished files, kept in plain storage so that a signal handler
// can remove them.
constexpr int most_unfinished = 4;
constexpr std::size_t longest_path = PATH_MAX;
char unfinished_names[most_unfinished][longest_path];
std::atomic<bool> unfinished_used[most_unfinished];

constexpr int most_links = 40;  // as the kernel follows them
constexpr std::size_t usual_name_max = 255;

int remember_unfinished(const std::string& name) {
  if (name.size() >= longest_path) return -1;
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

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::size_t name_max_in(const std::string& directory) {
  const long most = ::pathconf(directory.empty() ? "." : directory.c_str(), _PC_NAME_MAX);
  return most > 0 ? static_cast<std::size_t>(most) : usual_name_max;
}

}  // namespace

bool follow_links(const std::string& path, std::string& target) {
  std::string at = path;
  for (int link = 0; link <= most_links; ++link) {
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      target = at;
      return true;
    }
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(at.c_str(), buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) {
      target = at;
      return true;
    }
    const std::string next(buffer, static_cast<std::size_t>(length));
    at = next[0] == '/' ? next : directory_of(at) + next;
  }
  return false;
}

std::string temporary_name(const std::string& path, pid_t pid, int attempt, std::size_t longest_name) {
  const std::string directory = directory_of(path);
  std::string base = path.substr(directory.size());
  std::string tail = ".";
  tail += std::to_string(pid);
  tail += '-';
  tail += std::to_string(attempt);
  tail += ".part";
  const std::size_t room = longest_name > tail.size() + 1 ? longest_name - tail.size() - 1 : 0;
  if (base.size() > room) base.resize(room);
  std::string name = directory;
  name += '.';
  name += base;
  name += tail;
  return name;
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

void remove_unfinished_files() {
  for (int slot = 0; slot < most_unfinished; ++slot)
    if (unfinished_used[slot].load()) ::unlink(unfinished_names[slot]);
}

PendingFile::~PendingFile() { discard(); }

bool PendingFile::open(const std::string& path, std::string& error) {
  discard();
  // The kernel follows the links (/dev/stdout's too, which lead to no name); only a regular
  // file needs the name they end at, to put the new file in its place.
  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  final_path_ = path;
  if (exists && S_ISREG(existing.st_mode)) {
    struct stat target {};
    if (!follow_links(path, final_path_) || ::stat(final_path_.c_str(), &target) != 0 ||
        target.st_ino != existing.st_ino || target.st_dev != existing.st_dev) {
      error = "a link that leads to no name of the file";
      return false;
    }
  } else if (!exists && !follow_links(path, final_path_)) {
    error = std::strerror(ELOOP);
    return false;
  }
  const std::string directory = directory_of(final_path_);
  if (final_path_.size() == directory.size() && !exists) {
    error = "no file name";
    return false;
  }
  if (exists && !S_ISREG(existing.st_mode)) {
    // A device is written in place: a finished file renamed over it would replace it. A pipe
    // could hold the open until a reader comes, and cannot take a file that is rewritten.
    if (!S_ISCHR(existing.st_mode)) {
      error = "not a regular file";
      return false;
    }
    fd_ = ::open(final_path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
      error = std::strerror(errno);
      return false;
    }
    struct stat opened {};
    if (::fstat(fd_, &opened) != 0 || !S_ISCHR(opened.st_mode)) {  // replaced since it was looked at
      ::close(fd_);
      fd_ = -1;
      error = "not a regular file";
      return false;
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    return true;
  }
  const std::size_t longest_name = name_max_in(directory);
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    temporary_ = temporary_name(final_path_, ::getpid(), attempt, longest_name);
    fd_ = ::open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    error = std::strerror(errno);
    temporary_.clear();
    return false;
  }
  slot_ = remember_unfinished(temporary_);
  if (exists) {
    // The file replaced keeps its owner where the system lets us, and its mode.
    if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) {
      const int refused = ::fchown(fd_, existing.st_uid, existing.st_gid);  // an ordinary user may not
      static_cast<void>(refused);
    }
    ::fchmod(fd_, existing.st_mode & 07777);
  }
  return true;
}

bool PendingFile::commit(std::string& error) {
  fd_ = -1;
  if (temporary_.empty()) return true;
  if (std::rename(temporary_.c_str(), final_path_.c_str()) != 0) {
    error = std::strerror(errno);
    discard();
    return false;
  }
  temporary_.clear();
  forget_unfinished(slot_);
  slot_ = -1;
  return true;
}

void PendingFile::discard() {
  fd_ = -1;
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
  forget_unfinished(slot_);
  slot_ = -1;
}

}  // namespace host
