#include "host/port_trace.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "pc/break_signal.h"

namespace host {
namespace {

constexpr char hex_digits[] = "0123456789abcdef";
constexpr int pipe_wait_ms = 100;  // a break is seen within this while a pipe is full

// The traces still open, written out at exit() if nobody closed them.
constexpr int most_traces = 4;
PortTrace* open_traces[most_traces] = {};
bool exit_hook_installed = false;

char* put_text(char* out, const char* text, std::size_t length) {
  std::memcpy(out, text, length);
  return out + length;
}

char* put_hex(char* out, unsigned value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) *out++ = hex_digits[(value >> shift) & 0xF];
  return out;
}

}  // namespace

void flush_open_port_traces() {
  for (PortTrace* trace : open_traces)
    if (trace != nullptr) trace->flush();
}

std::unique_ptr<PortTrace> PortTrace::open(const std::string& path, std::string& error) {
  // Not blocking: a pipe with no reader would hold the open until one came.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = errno == ENXIO ? "a pipe with no reader" : std::strerror(errno);
    return nullptr;
  }
  // A pipe stays non-blocking, so that a reader that stops reading cannot hold a write past
  // a break; files and devices block as usual.
  struct stat info {};
  if (::fstat(fd, &info) != 0 || (!S_ISFIFO(info.st_mode) && !S_ISSOCK(info.st_mode)))
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::unique_ptr<PortTrace> trace(new PortTrace(fd));
  for (PortTrace*& slot : open_traces)
    if (slot == nullptr) {
      slot = trace.get();
      break;
    }
  if (!exit_hook_installed) {
    std::atexit(flush_open_port_traces);
    exit_hook_installed = true;
  }
  pc::system_bus().add_listener(*trace);
  return trace;
}

PortTrace::PortTrace(int fd) : fd_(fd), buffer_(new char[buffer_size]) {}

PortTrace::~PortTrace() {
  pc::system_bus().remove_listener(*this);
  for (PortTrace*& slot : open_traces)
    if (slot == this) slot = nullptr;
  flush();
  ::close(fd_);
}

bool PortTrace::flush() {
  // The offset moves on after each write, so a flush from a fatal signal's handler that
  // interrupts this one goes on from there instead of writing lines twice.
  while (written_ < used_ && !failed_) {
    const ssize_t written = ::write(fd_, buffer_.get() + written_, used_ - written_);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN) {
      // The pipe is full: wait for its reader, but never past a break.
      if (pc::break_signal() != 0) {
        failed_ = true;
        failure_errno_ = EINTR;
        break;
      }
      pollfd ready{fd_, POLLOUT, 0};
      ::poll(&ready, 1, pipe_wait_ms);
      continue;
    }
    if (written <= 0) {
      failed_ = true;
      failure_errno_ = written < 0 ? errno : ENOSPC;
      break;
    }
    written_ += static_cast<std::size_t>(written);
  }
  used_ = 0;
  written_ = 0;
  return !failed_;
}

bool PortTrace::finish(std::string& error) {
  if (flush()) return true;
  error = std::strerror(failure_errno_);
  return false;
}

void PortTrace::reserve(std::size_t length) {
  if (used_ + length > buffer_size) flush();
}

void PortTrace::transfer(pc::Transfer kind, WORD port, WORD value) {
  reserve(longest_line);
  char* out = buffer_.get() + used_;
  switch (kind) {
    case pc::Transfer::in16:
      out = put_hex(put_text(out, "in16 ", 5), port, 4);
      out = put_hex(put_text(out, " ", 1), value, 4);
      break;
    case pc::Transfer::out16:
      out = put_hex(put_text(out, "out16 ", 6), port, 4);
      out = put_hex(put_text(out, " ", 1), value, 4);
      break;
    case pc::Transfer::out8:
      out = put_hex(put_text(out, "out8 ", 5), port, 4);
      out = put_hex(put_text(out, " ", 1), value & 0xFFU, 2);
      break;
  }
  *out++ = '\n';
  used_ = static_cast<std::size_t>(out - buffer_.get());
}

void PortTrace::irq0(std::uint64_t frames) {
  reserve(longest_line);
  char digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + frames % 10);
    frames /= 10;
  } while (frames != 0);
  char* out = put_text(buffer_.get() + used_, "irq0 ", 5);
  while (count > 0) *out++ = digits[--count];
  *out++ = '\n';
  used_ = static_cast<std::size_t>(out - buffer_.get());
}

void PortTrace::int08() {
  reserve(longest_line);
  char* out = put_text(buffer_.get() + used_, "int08\n", 6);
  used_ = static_cast<std::size_t>(out - buffer_.get());
}

}  // namespace host
