#pragma once
// The break guard. SIGINT, SIGTERM and SIGHUP (and Ctrl-C, which the raw keyboard delivers as
// byte 3 and which counts as SIGINT) become a break: the keyboard then reports a waiting key
// and reads Esc, so the control loop returns and the program shuts down in its normal order.
// The process entry turns the break into the exit status 128 + the signal's number. A break
// also ends a blocking call (no handler restarts one), so an open() that waits for a writer
// or reader returns.
// SIGPIPE is ignored: a write to a closed pipe reports an error instead, and the standard
// output's writer turns that into a break by SIGPIPE.
// Every other signal whose default action ends the process (SIGSEGV, SIGABRT, SIGQUIT,
// SIGUSR1, SIGALRM, ...) runs the fatal restore and the fatal cleanup and then takes its
// default action. SIGXFSZ that the kernel sends for a write past the file-size limit is let
// go, so that the write fails with EFBIG and its writer reports it; sent by kill, it is fatal.
// SIGTSTP (and SIGTTIN, SIGTTOU) gives the terminal back and stops; SIGCONT takes it again.
// A signal that the caller left ignored (nohup, trap '' INT) stays ignored.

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
// Run after the restore: what the process itself leaves half done (its unfinished files).
// Async-signal-safe as well. Null: nothing.
void set_fatal_cleanup(FatalRestore cleanup);
// Runs the restore and the cleanup at once, as a fatal signal would, for an ending that is
// not a signal (an allocation that fails); each runs once.
void run_fatal_restore();

// Whoever holds the terminal: `give_back` runs before the program stops, `take_again` when it
// continues (also after a stop it did not see coming, SIGSTOP); both async-signal-safe. Nulls:
// nothing held.
using TerminalHandover = void (*)();
void set_terminal_handover(TerminalHandover give_back, TerminalHandover take_again);

// Whether the guard left this signal ignored, as its caller had it (the Ctrl-C byte then does
// nothing either, as the terminal's own key would not).
bool caller_ignores(int signal);

// The suspend key (Ctrl-Z on a raw terminal): stops the program as SIGTSTP does. Nothing when
// the guard is not installed or the caller ignores SIGTSTP.
void suspend_program();

}  // namespace pc
