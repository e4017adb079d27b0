// File streams on the host's files: raw bytes, read only.
#include "platform/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

struct FileStream {
  int descriptor;
};

FileStream* file_open(const char* name) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  // Not blocking: a pipe with no writer would hold the open until one came.
  const int descriptor = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  struct stat status {};
  // Only plain files open, as on a system where a directory, a pipe or a device is no file.
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return nullptr;
  }
  ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  return new FileStream{descriptor};
}

bool file_seek(FileStream* file, DWORD offset) {
  if (file == nullptr) return false;
  return ::lseek(file->descriptor, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

DWORD file_read(FileStream* file, void* buffer, DWORD bytes) {
  if (file == nullptr || buffer == nullptr) return 0;
  char* into = static_cast<char*>(buffer);
  DWORD done = 0;
  while (done < bytes) {
    const ssize_t got = ::read(file->descriptor, into + done, bytes - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<DWORD>(got);
  }
  return done;
}

void file_close(FileStream* file) {
  if (file == nullptr) return;
  ::close(file->descriptor);
  delete file;
}
