// The break guard: our own handlers replace the terminal library's, so a break never ends
// the program with the timer and the card set up; it is only noted here and acted on by the
// keyboard. A fatal signal restores the terminal and is raised again with its default action.
#include "pc/break_signal.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace pc {
namespace {

volatile std::sig_atomic_t pending_break = 0;
volatile std::sig_atomic_t guard_installed = 0;
volatile std::sig_atomic_t stop_handled = 0;       // SIGTSTP is ours (the caller did not ignore it)
volatile std::sig_atomic_t interrupt_ignored = 0;  // the caller ignores SIGINT
FatalRestore fatal_restore = nullptr;
FatalRestore fatal_cleanup = nullptr;
TerminalHandover give_back = nullptr;
TerminalHandover take_again = nullptr;

// Signals whose default action ends the process, apart from the breaks and SIGPIPE. SIGPROF
// is left to a profiler.
// clang-format off
constexpr int fatal_signals[] = {
    SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT, SIGTRAP, SIGSYS, SIGUSR1, SIGUSR2,
    SIGALRM, SIGVTALRM, SIGXCPU, SIGXFSZ,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
};
// clang-format on

extern "C" void on_break(int signal) {
  if (pending_break == 0) pending_break = signal;
}

void restore_and_clean_up() {
  FatalRestore restore = fatal_restore;
  fatal_restore = nullptr;  // a second fault inside the restore must not loop
  if (restore != nullptr) restore();
  FatalRestore cleanup = fatal_cleanup;
  fatal_cleanup = nullptr;
  if (cleanup != nullptr) cleanup();
}

extern "C" void on_fatal(int signal, siginfo_t* info, void*) {
  // The file-size limit: the write that met it fails with EFBIG, and its writer says so. The
  // kernel sends it as from the process itself.
  if (signal == SIGXFSZ && info != nullptr &&
      (info->si_code == SI_KERNEL || (info->si_code == SI_USER && info->si_pid == getpid())))
    return;
  restore_and_clean_up();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);
}

void handle(int signal, void (*handler)(int), int flags, int also_blocked = 0) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  if (also_blocked != 0) sigaddset(&action.sa_mask, also_blocked);
  action.sa_flags = flags;
  sigaction(signal, &action, nullptr);
}

void handle_with_info(int signal, void (*handler)(int, siginfo_t*, void*), int flags) {
  struct sigaction action {};
  action.sa_sigaction = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags | SA_SIGINFO;
  sigaction(signal, &action, nullptr);
}

// Whether the caller had this signal ignored.
bool ignored(int signal) {
  struct sigaction now {};
  return sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

// SIGTSTP (SIGTTIN, SIGTTOU): the terminal goes back, then the default action stops the
// process right here.
// SIGCONT is held off meanwhile, so its handler takes the terminal again once this returns.
extern "C" void on_stop(int signal) {
  const int saved_errno = errno;
  if (give_back != nullptr) give_back();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, signal);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(signal);
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  handle(signal, on_stop, 0, SIGCONT);
  errno = saved_errno;
}

extern "C" void on_continue(int) {
  const int saved_errno = errno;
  if (take_again != nullptr) take_again();
  errno = saved_errno;
}

}  // namespace

int break_signal() { return pending_break; }

void raise_break(int signal) { on_break(signal); }

void clear_break() { pending_break = 0; }

void install_break_guard() {
  if (guard_installed != 0) return;
  guard_installed = 1;
  interrupt_ignored = ignored(SIGINT) ? 1 : 0;
  for (int signal : {SIGINT, SIGTERM, SIGHUP})
    if (!ignored(signal)) handle(signal, on_break, 0);
  for (int signal : fatal_signals)
    if (!ignored(signal)) handle_with_info(signal, on_fatal, SA_NODEFER);
  handle(SIGPIPE, SIG_IGN, 0);
  // The stops, whether the suspend key or a terminal read or write from the background. No
  // call they interrupt is restarted: a read of the terminal must not wait on after fg.
  stop_handled = ignored(SIGTSTP) ? 0 : 1;
  for (int signal : {SIGTSTP, SIGTTIN, SIGTTOU})
    if (!ignored(signal)) handle(signal, on_stop, 0, SIGCONT);
  // Not restarted either: after a stop by SIGSTOP, a read must not wait on before the redraw.
  if (!ignored(SIGCONT)) handle(SIGCONT, on_continue, 0);
}

void set_fatal_restore(FatalRestore restore) { fatal_restore = restore; }

void set_fatal_cleanup(FatalRestore cleanup) { fatal_cleanup = cleanup; }

void run_fatal_restore() { restore_and_clean_up(); }

void set_terminal_handover(TerminalHandover give, TerminalHandover take) {
  give_back = give;
  take_again = take;
}

bool caller_ignores(int signal) {
  if (guard_installed == 0) return false;
  if (signal == SIGINT) return interrupt_ignored != 0;
  if (signal == SIGTSTP) return stop_handled == 0;
  return false;
}

void suspend_program() {
  if (stop_handled != 0) raise(SIGTSTP);
}

}  // namespace pc
