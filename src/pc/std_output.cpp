#include "platform/std_output.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "pc/break_signal.h"
#include "pc/std_output_sink.h"
#include "pc/text_format.h"

namespace pc {
namespace {

OutputSink current_sink = nullptr;
std::string captured;
int first_write_error = 0;

void capture_sink(const char* text, std::size_t length) { captured.append(text, length); }

}  // namespace

void write_to_process_stdout(const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, text, length);
    if (written < 0 && errno == EINTR && break_signal() == 0) continue;
    // Nobody reads any more (SIGPIPE is ignored): the run ends as that signal would end it,
    // but in its normal order.
    if (written < 0 && errno == EPIPE) raise_break(SIGPIPE);
    if (written <= 0) {
      // Anything else (a full disk, /dev/full, an I/O error) is lost output: the run goes on,
      // and its end says so.
      if (first_write_error == 0 && !(written < 0 && (errno == EPIPE || errno == EINTR)))
        first_write_error = written < 0 ? errno : ENOSPC;
      return;
    }
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

int stdout_write_error() { return first_write_error; }

OutputSink set_output_sink(OutputSink sink) {
  OutputSink previous = current_sink;
  current_sink = sink;
  return previous;
}

// The string is shared, so a nested capture clears what the outer one had collected.
OutputCapture::OutputCapture() : previous_(set_output_sink(capture_sink)) { captured.clear(); }
OutputCapture::~OutputCapture() { set_output_sink(previous_); }
const std::string& OutputCapture::text() const { return captured; }

}  // namespace pc

void out_printf(const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  va_list again;
  // The first formatting uses up args, so a second pass needs its own copy, ended on both ways
  // out.
  va_copy(again, args);
  const int needed = pc::format_text(small, sizeof small, format, args);
  va_end(args);
  if (needed < 0) {
    va_end(again);
    return;
  }
  const char* text = small;
  std::vector<char> large;
  // The length leaves out the closing zero: 511 characters still fit in small, 512 need a large
  // buffer of 513.
  if (static_cast<std::size_t>(needed) >= sizeof small) {
    large.resize(static_cast<std::size_t>(needed) + 1);
    pc::format_text(large.data(), large.size(), format, again);
    text = large.data();
  }
  va_end(again);
  if (pc::current_sink != nullptr)
    pc::current_sink(text, static_cast<std::size_t>(needed));
  else
    pc::write_to_process_stdout(text, static_cast<std::size_t>(needed));
}
