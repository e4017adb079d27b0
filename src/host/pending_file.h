#pragma once
// A file the program writes and names only when it is complete: it is written under a
// temporary name beside its final one and renamed over it at the end, so a failed or stopped
// run leaves the old file as it was. Through a symbolic link the link's target is replaced;
// a file replaced keeps its mode. A character device (/dev/null) is written in place; a pipe,
// a socket, a directory or a block device is refused before anything is opened that could
// block. What would stop the final rename (a name too long, another user's file in a sticky
// directory, a file mounted there) is refused when the file is created, not after the run.
// The temporary file is locked while it is open; a run removes the temporary files that
// killed runs left of its own output (their process gone, their lock free). Nothing else is
// ever removed but the temporary file the program created itself.
#include <sys/types.h>
#include <string>

namespace host {

class PendingFile {
 public:
  PendingFile() = default;
  ~PendingFile();  // removes the temporary file unless committed
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Removes what killed runs left of this output, then creates the temporary file (or opens
  // the device). False with the reason in `error`.
  bool open(const std::string& path, std::string& error);
  // The descriptor to write to; the caller closes it (before commit()).
  int descriptor() const { return fd_; }
  // Gives the finished file its name. False with the reason in `error`; the temporary file is
  // then gone.
  bool commit(std::string& error);
  // Removes the temporary file (nothing else).
  void discard();

  // The name the file will have: the path given, or the target of the link it names.
  const std::string& final_path() const { return final_path_; }

 private:
  std::string final_path_;
  std::string temporary_;
  int fd_ = -1;
  int slot_ = -1;  // in the list of unfinished files
};

// The path a symbolic link leads to, link after link (relative targets from the link's
// directory); the path itself when it is no link. False for a loop of links.
bool follow_links(const std::string& path, std::string& target);

// The temporary name beside `path` for attempt `attempt`: hidden, ending in ".part", and
// never longer than `longest_name` bytes in its directory, however long the final name is.
std::string temporary_name(const std::string& path, pid_t pid, int attempt, std::size_t longest_name);

// True when both names lead to the same file (device and inode); false when either is absent.
bool same_file(const std::string& a, const std::string& b);

// Removes the temporary files of all pending files not yet committed. Only async-signal-safe
// calls: a signal handler may use it before ending the process.
void remove_unfinished_files();

}  // namespace host
