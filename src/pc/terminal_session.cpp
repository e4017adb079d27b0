// The terminal session: the break guard, the presenter and the raw keyboard for one run.
#include "pc/terminal_session.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "pc/break_signal.h"
#include "pc/console_grid.h"
#include "pc/keyboard_setup.h"
#include "pc/std_output_sink.h"
#include "pc/terminal_presenter.h"

namespace {

bool started = false;
bool end_at_exit = false;

// On a terminal, what the program prints goes into the grid only, as on DOS.
void into_grid(const char* text, std::size_t length) { pc::console_write_stdout(text, length); }

// Elsewhere it goes to stdout as it is and into the grid, so both can be read.
void to_stdout_and_grid(const char* text, std::size_t length) {
  pc::write_to_process_stdout(text, length);
  pc::console_write_stdout(text, length);
}

}  // namespace

bool terminal_start() {
  pc::install_break_guard();
  const bool presenting = pc::presenter_start();
  // A terminal without a screen to draw on: the run goes on without one, so say why, and how
  // to leave it.
  if (const char* refusal = pc::presenter_refusal(); refusal != nullptr)
    std::fprintf(stderr, "quenda: no play screen: %s%s\n", refusal, ::isatty(STDIN_FILENO) != 0 ? "; Esc quits" : "");
  pc::set_output_sink(presenting ? into_grid : to_stdout_and_grid);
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
}
