/*
 * Answers from process groups and device numbers, asked anew on each call, with no state kept.
 */
#include "pc/terminal_foreground.h"

#include <sys/stat.h>
#include <unistd.h>

namespace pc {

bool terminal_in_foreground(int fd) {
  const pid_t foreground = ::tcgetpgrp(fd);
  return foreground < 0 || foreground == ::getpgrp();
}

bool same_terminal(int a, int b) {
  if (::isatty(a) == 0 || ::isatty(b) == 0) return false;
  struct stat first {};
  struct stat second {};
  // st_rdev identifies the device itself, so descriptors opened separately still match.
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_rdev == second.st_rdev;
}

}  // namespace pc
