#pragma once
// How every program of the machine ends when it cannot go on: on a fatal signal (the break
// guard's) and when an allocation fails. Either way whoever holds the terminal gives it back
// first (the break guard's fatal restore), and then what the run leaves half done is put in
// order: every unfinished output file removed, every port trace written out.

namespace host {

// Sets up both endings of this process: that cleanup for the fatal signals, and a handler for
// new that, when an allocation fails, ends the process as end_out_of_memory() does with
// `line` and `status`. `line` must outlive the process's use of it (a literal).
void set_fatal_endings(const char* out_of_memory_line, int out_of_memory_status);

// An allocation has failed (new's handler, or a bad_alloc from elsewhere): the terminal given
// back, the cleanup done, the line and a line break on stderr, and the process ends with the
// status. Plain calls only: nothing more may be allocated.
[[noreturn]] void end_out_of_memory();

}  // namespace host
