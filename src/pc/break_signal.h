#pragma once
// The break guard. SIGINT, SIGTERM and SIGHUP (and Ctrl-C, which the raw keyboard delivers as
// byte 3 and which counts as SIGINT) become a break: the keyboard then reports a waiting key
// and reads Esc, so the control loop returns and the program shuts down in its normal order.
// The process entry turns the break into the exit status 128 + the signal's number.
// SIGSEGV and SIGABRT restore the terminal and then take their default action.

namespace pc {

// The signal of the first break (0: none).
int break_signal();

// A break from inside the program (the Ctrl-C byte) or from a test.
void raise_break(int signal);
void clear_break();  // tests

// Installs the handlers (once; later calls do nothing).
void install_break_guard();

// Run from the handler of a fatal signal before it takes its default action; it must be
// async-signal-safe. Null: nothing to restore.
using FatalRestore = void (*)();
void set_fatal_restore(FatalRestore restore);

}  // namespace pc
