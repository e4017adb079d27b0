/*
 * Holds one line and one exit status for the whole process, which end the run when new fails, and
 * hands the break guard the same cleanup for fatal signals.
 */
#include "host/fatal_ending.h"

#include <unistd.h>

#include <cstring>
#include <new>

#include "host/pending_file.h"
#include "host/port_trace.h"
#include "pc/break_signal.h"

namespace host {
namespace {

const char* out_of_memory_line = "out of memory";
int out_of_memory_status = 1;

// Plain calls only: a signal handler runs it.
void clean_up() {
  remove_unfinished_files();
  flush_open_port_traces();
}

void write_line(const char* text) {
  const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
  const ssize_t ended = ::write(STDERR_FILENO, "\n", 1);
  static_cast<void>(written);
  static_cast<void>(ended);
}

}  // namespace

void set_fatal_endings(const char* line, int status) {
  out_of_memory_line = line;
  out_of_memory_status = status;
  pc::set_fatal_cleanup(clean_up);
  std::set_new_handler(end_out_of_memory);
}

void end_out_of_memory() {
  // The restore precedes the line, so the text reaches a terminal already given back; _exit then
  // skips exit handlers and destructors.
  pc::run_fatal_restore();
  write_line(out_of_memory_line);
  ::_exit(out_of_memory_status);
}

}  // namespace host
