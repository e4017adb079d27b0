#pragma once
// Whether the program may use a terminal now: a program of a background job that sets the
// terminal's modes, or reads it, is stopped (and would take the modes from the shell). A
// terminal that is not the process's controlling terminal has no foreground to wait for.

namespace pc {

// True while the process group is the terminal's foreground one, or the terminal on `fd` is
// not this process's controlling terminal. Async-signal-safe.
bool terminal_in_foreground(int fd);

// True when both descriptors are open on the same terminal.
bool same_terminal(int a, int b);

}  // namespace pc
