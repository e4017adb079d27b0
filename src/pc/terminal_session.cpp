// The terminal session: the break guard, the presenter and the raw keyboard for one run, and
// the lines on stderr that say why the run has no screen or no more keys.
#include "pc/terminal_session.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "pc/break_signal.h"
#include "pc/console_grid.h"
#include "pc/keyboard_setup.h"
#include "pc/std_output_sink.h"
#include "pc/terminal_foreground.h"
#include "pc/terminal_presenter.h"

namespace {

bool started = false;
bool end_at_exit = false;
bool end_notice_held = false;  // the play screen covered stderr when the keys ended
unsigned plays_to_end = 0;

// On a terminal, what the program prints goes into the grid only, as on DOS.
void into_grid(const char* text, std::size_t length) { pc::console_write_stdout(text, length); }

// Elsewhere it goes to stdout as it is and into the grid, so both can be read.
void to_stdout_and_grid(const char* text, std::size_t length) {
  pc::write_to_process_stdout(text, length);
  pc::console_write_stdout(text, length);
}

void say_keys_ended() {
  const long pid = ::getpid();
  if (plays_to_end != 0)
    std::fprintf(stderr, "quenda: key input has ended: the song plays %u times, or until Ctrl-C or kill -TERM %ld\n",
                 plays_to_end, pid);
  else
    std::fprintf(stderr, "quenda: key input has ended: the song plays on until Ctrl-C or kill -TERM %ld\n", pid);
}

// After the run, for a notice the play screen held back: what ended the song.
void say_keys_had_ended() {
  if (pc::break_signal() == 0 && plays_to_end != 0)
    std::fprintf(stderr, "quenda: key input had ended: the song played on until it had played %u times\n",
                 plays_to_end);
  else
    std::fputs("quenda: key input had ended: the song played on until a signal ended it\n", stderr);
}

// Standard input has ended: no more keys. Said at once, unless the play screen covers the
// terminal that stderr writes to (keys from a pipe or a file, the screen on the terminal).
void keys_ended() {
  if (pc::presenter_active() && pc::same_terminal(STDERR_FILENO, STDOUT_FILENO))
    end_notice_held = true;
  else
    say_keys_ended();
}

}  // namespace

bool terminal_start(unsigned plays) {
  pc::install_break_guard();
  plays_to_end = plays;
  const bool presenting = pc::presenter_start();
  const char* const esc_quits = ::isatty(STDIN_FILENO) != 0 ? "; Esc quits" : "";
  // A terminal without a screen to draw on: the run goes on without one, so say why, and how
  // to leave it. So too, to someone at a terminal, when standard output goes elsewhere.
  if (const char* refusal = pc::presenter_refusal(); refusal != nullptr)
    std::fprintf(stderr, "quenda: no play screen: %s%s\n", refusal, esc_quits);
  else if (!presenting && ::isatty(STDOUT_FILENO) == 0 && ::isatty(STDERR_FILENO) != 0)
    std::fprintf(stderr, "quenda: no play screen: standard output is not a terminal%s\n", esc_quits);
  pc::set_output_sink(presenting ? into_grid : to_stdout_and_grid);
  pc::set_input_end_notice(keys_ended);
  end_notice_held = false;
  pc::keyboard_start_raw();
  if (!end_at_exit) std::atexit(terminal_end);
  end_at_exit = true;
  started = true;
  return presenting;
}

void terminal_end() {
  if (!started) return;
  started = false;
  pc::keyboard_end_raw();
  pc::presenter_stop();
  pc::set_output_sink(nullptr);
  pc::set_input_end_notice(nullptr);
  // Said afterwards, since the play screen covered it.
  if (end_notice_held) say_keys_had_ended();
  end_notice_held = false;
}
