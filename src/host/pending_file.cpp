#include "host/pending_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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
constexpr int most_unfinished = 8;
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

// The digits of a decimal number from `from` to `to`, or -1.
long decimal(const std::string& text, std::size_t from, std::size_t to) {
  if (from >= to || to - from > 9) return -1;
  long value = 0;
  for (std::size_t k = from; k < to; ++k) {
    if (text[k] < '0' || text[k] > '9') return -1;
    value = value * 10 + (text[k] - '0');
  }
  return value;
}

// Whether this process may replace a file that belongs to another user in a sticky directory
// (CAP_FOWNER), as root usually may.
bool may_replace_any_file() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return ::geteuid() == 0;
  return (data[CAP_FOWNER / 32].effective & (1U << (CAP_FOWNER % 32))) != 0;
}

// Whether the file of this name is mounted over its directory's entry (a bind mount): rename()
// cannot replace it.
bool is_mount_point(const std::string& path, const std::string& directory) {
  struct statx file {};
  struct statx parent {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_MNT_ID, &file) != 0 ||
      ::statx(AT_FDCWD, directory.empty() ? "." : directory.c_str(), 0, STATX_MNT_ID, &parent) != 0 ||
      (file.stx_mask & parent.stx_mask & STATX_MNT_ID) == 0)
    return false;
  return file.stx_mnt_id != parent.stx_mnt_id;
}

// Why rename() could not give a finished file this name, where that can be known before it is
// written; empty when it can.
std::string naming_problem(const std::string& path, const std::string& directory, const struct stat* existing,
                           std::size_t longest_name) {
  if (path.size() >= PATH_MAX || path.size() - directory.size() > longest_name) return std::strerror(ENAMETOOLONG);
  if (existing == nullptr) return {};
  if (is_mount_point(path, directory)) return "a file mounted there, which cannot be replaced";
  struct stat parent {};
  if (::stat(directory.empty() ? "." : directory.c_str(), &parent) == 0 && (parent.st_mode & S_ISVTX) != 0 &&
      existing->st_uid != ::geteuid() && parent.st_uid != ::geteuid() && !may_replace_any_file())
    return "it belongs to another user, in a sticky directory: only its owner may replace it";
  return {};
}

// Removes the temporary files that earlier runs left beside `final_path` when they were killed
// before they could: only names of the form this program gives that file (temporary_name for
// some pid and attempt), only regular files of this user, only when the process of that pid is
// gone and nobody holds the file's lock (a run in another pid namespace still does).
void remove_abandoned_files(const std::string& final_path, const std::string& directory, std::size_t longest_name) {
  DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return;
  const std::string part = ".part";
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name.size() <= part.size() + 4 || name[0] != '.' ||
        name.compare(name.size() - part.size(), part.size(), part) != 0)
      continue;
    const std::size_t end = name.size() - part.size();
    const std::size_t dash = name.rfind('-', end);
    const std::size_t dot = dash == std::string::npos ? std::string::npos : name.rfind('.', dash);
    if (dot == std::string::npos || dot == 0) continue;
    const long pid = decimal(name, dot + 1, dash);
    const long attempt = decimal(name, dash + 1, end);
    if (pid <= 0 || attempt < 0 || pid == ::getpid()) continue;
    const std::string path = directory + name;
    if (temporary_name(final_path, static_cast<pid_t>(pid), static_cast<int>(attempt), longest_name) != path) continue;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
    ::close(fd);
  }
  ::closedir(listing);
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
  if (error = naming_problem(final_path_, directory, exists ? &existing : nullptr, longest_name); !error.empty())
    return false;
  remove_abandoned_files(final_path_, directory, longest_name);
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
  // Held while the file is open: a later run does not take it for one a killed run left.
  ::flock(fd_, LOCK_EX | LOCK_NB);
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
