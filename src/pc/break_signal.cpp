// The break guard: our own handlers replace the terminal library's, so a break never ends
// the program with the timer and the card set up; it is only noted here and acted on by the
// keyboard. A fatal signal restores the terminal and is raised again with its default action.
#include "pc/break_signal.h"

#include <csignal>
#include <initializer_list>

namespace pc {
namespace {

volatile std::sig_atomic_t pending_break = 0;
volatile std::sig_atomic_t guard_installed = 0;
FatalRestore fatal_restore = nullptr;

extern "C" void on_break(int signal) {
  if (pending_break == 0) pending_break = signal;
}

extern "C" void on_fatal(int signal) {
  FatalRestore restore = fatal_restore;
  fatal_restore = nullptr;  // a second fault inside the restore must not loop
  if (restore != nullptr) restore();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);
}

void handle(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal, &action, nullptr);
}

}  // namespace

int break_signal() { return pending_break; }

void raise_break(int signal) { on_break(signal); }

void clear_break() { pending_break = 0; }

void install_break_guard() {
  if (guard_installed != 0) return;
  guard_installed = 1;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) handle(signal, on_break, SA_RESTART);
  for (int signal : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) handle(signal, on_fatal, SA_NODEFER);
}

void set_fatal_restore(FatalRestore restore) { fatal_restore = restore; }

}  // namespace pc
