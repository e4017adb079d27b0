/*
 * Sends the program's output to stderr through a sink. Normally text passes straight on; under
 * quiet it gathers in pending_line until a newline, and only error lines are written.
 * finish_program_output must follow the last output, or an unfinished error line is lost.
 */
#include "stderr_output.h"

#include <unistd.h>

#include <string>

#include "pc/std_output_sink.h"

namespace render {
namespace {

bool quiet_output = false;
std::string pending_line;

void write_stderr(const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(STDERR_FILENO, text, length);
    // A partial write goes on with the rest; zero or an error drops what remains without a report.
    if (written <= 0) return;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

bool is_error_line(const std::string& line) { return line.find("ERROR:") != std::string::npos; }

void emit(const std::string& line) {
  if (quiet_output && !is_error_line(line)) return;
  write_stderr(line.data(), line.size());
}

void to_stderr(const char* text, std::size_t length) {
  if (!quiet_output) {
    write_stderr(text, length);
    return;
  }
  // Quiet: whole lines only, so an error line is recognised however it was printed.
  for (std::size_t i = 0; i < length; ++i) {
    pending_line.push_back(text[i]);
    if (text[i] == '\n') {
      emit(pending_line);
      pending_line.clear();
    }
  }
}

}  // namespace

void send_program_output_to_stderr(bool quiet) {
  quiet_output = quiet;
  pending_line.clear();
  pc::set_output_sink(to_stderr);
}

void finish_program_output() {
  if (pending_line.empty()) return;
  pending_line.push_back('\n');
  emit(pending_line);
  pending_line.clear();
}

}  // namespace render
