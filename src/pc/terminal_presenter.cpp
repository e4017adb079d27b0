// The terminal presenter: the console grid drawn on the terminal with the sequences its
// terminfo entry names. It keeps what the terminal shows (cells, cursor, colours) and sends
// only the cells that changed since the last flush, all in one write: the status screen
// changes a few cells fifty times a second, and a screen library's general update costs more
// than the rest of the program. A terminal smaller than the grid shows its top left part with
// a one-line notice below, except that a terminal of 24 lines shows row 25 in place of row 24
// while row 24 is blank (the play screen never writes it, and its status line is on row 25).
// Every way out restores the terminal and leaves the grid's rows down to the cursor on the
// normal screen as plain text; a stop gives the terminal back and continuing takes it again.
// The terminal is taken only while the program is in its foreground: in the background the
// presenter draws nothing and leaves the modes to the shell, and it takes the terminal, and
// redraws, once its job is brought to the foreground. Its modes are the keyboard's concern, so
// they are set only when the keys come from the same terminal. The presenter writes through a
// descriptor of its own that never blocks: after a break, output that the terminal does not
// take within a moment is dropped, so that a terminal whose reader has stopped cannot hold
// the program's end.
#include "pc/terminal_presenter.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>

#include "pc/break_signal.h"
#include "pc/console_grid.h"
#include "pc/cp437_glyphs.h"
#include "pc/terminal_foreground.h"
#include "platform/interrupts.h"

// Last: it defines a macro for every capability's long name.
#include <term.h>

namespace pc {
namespace {

// PC colour number -> terminfo colour number (PC: black, blue, green, cyan, red, magenta,
// brown, light grey; terminfo: black, red, green, yellow, blue, magenta, cyan, white).
constexpr int terminfo_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

enum class Palette { sixteen, eight, none };

volatile std::sig_atomic_t resize_pending = 0;  // also set to redraw everything after a stop
volatile std::sig_atomic_t given_back = 0;      // stopped, or in the background
volatile std::sig_atomic_t hurry = 0;           // a fatal signal: no output may hold the end
int out_fd = STDOUT_FILENO;                     // the presenter's own, non-blocking
constexpr long drop_after_ms = 500;             // after a break, output waits no longer in all
long give_up_at = -1;                           // when that time is up (-1: not yet waited)
bool output_dropped = false;                    // what the terminal had not taken is dropped

extern "C" void on_resize(int) { resize_pending = 1; }

// A capability's sequence without its padding ($<5>, $<2*/>): delays are for real serial
// terminals, and the sequences go out in one write.
std::string capability(const char* name) {
  const char* sequence = tigetstr(name);
  if (sequence == nullptr || sequence == reinterpret_cast<char*>(-1)) return {};
  std::string text;
  for (const char* at = sequence; *at != '\0'; ++at) {
    if (at[0] == '$' && at[1] == '<') {
      const char* end = at + 2;
      while ((*end >= '0' && *end <= '9') || *end == '.' || *end == '*' || *end == '/') ++end;
      if (*end == '>') {
        at = end;
        continue;
      }
    }
    text += *at;
  }
  return text;
}

std::string with_parameter(const std::string& sequence, int parameter) {
  if (sequence.empty()) return {};
  const char* text = tiparm(sequence.c_str(), parameter);
  return text != nullptr ? text : std::string{};
}

std::string with_parameters(const std::string& sequence, int first, int second) {
  const char* text = tiparm(sequence.c_str(), first, second);
  return text != nullptr ? text : std::string{};
}

class Presenter {
 public:
  bool start();
  void stop();
  void flush();
  void fatal_restore();
  void give_back();
  void take();
  bool active() const { return active_; }
  const char* refusal() const { return refusal_[0] != '\0' ? refusal_ : nullptr; }

 private:
  bool load_terminal();
  void open_output();
  void look_up_size();
  void erase_all();
  bool shows_as_erased(Cell cell) const;
  void move_to(int row, int column);
  void set_attribute(int attribute);
  void put_glyph(BYTE character);
  void draw_notice();
  void keep_restore_sequence();
  void keep_sequence(char* into, std::size_t size, std::size_t& length,
                     std::initializer_list<const std::string*> parts);
  void refuse(const char* reason, const char* term);

  bool active_ = false;
  bool utf8_ = false;
  Palette palette_ = Palette::none;
  TERMINAL* terminal_ = nullptr;
  std::string cup_, sgr0_, bold_, rev_, op_, el_, clear_, smcup_, rmcup_, civis_, cnorm_, smkx_, rmkx_, rmir_;
  std::string foreground_[16], background_[8];
  std::string places_[console_rows][console_columns];  // cup for each cell, made on first use
  bool colour_erase_ = false;                          // erasing fills with the colours set (bce)
  bool last_cell_scrolls_ = false;                     // writing the bottom right cell scrolls (am without xenl)
  int screen_lines_ = console_rows;
  int screen_columns_ = console_columns;
  bool folded_ = false;  // 24 lines: row 25 is shown on the last line, row 24 not at all

  // What the terminal shows: the cells, the cursor (-1: not known) and the attribute in
  // effect (-1: the terminal's default colours, nothing else).
  Cell drawn_[console_rows][console_columns];
  bool redraw_all_ = true;
  int row_ = -1;
  int column_ = -1;
  int attribute_ = -1;

  std::string out_;
  termios original_{};
  termios raw_{};
  bool have_original_ = false;
  bool keys_here_ = false;  // the keys come from this terminal: its modes are set
  struct sigaction previous_resize_ {};
  char restore_[256] = {};
  std::size_t restore_length_ = 0;
  char resume_[256] = {};  // what starting sends, again after a stop
  std::size_t resume_length_ = 0;
  char refusal_[160] = {};
};

Presenter presenter;

long now_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// Writes all of it, waiting while the terminal takes nothing; once the program is ending on a
// break or a fatal signal, waiting at most drop_after_ms from the first wait on, then dropping
// what the terminal has not taken, and what it takes no more. Plain calls only, so a signal
// handler may use it.
void write_all(const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(out_fd, text, length);
    if (written > 0) {
      text += written;
      length -= static_cast<std::size_t>(written);
      continue;
    }
    if (written == 0 || (errno != EAGAIN && errno != EINTR)) return;
    const bool ending = break_signal() != 0 || hurry != 0;
    // Standard output itself (no descriptor of its own could be had) blocks: a break that
    // interrupts its write ends it.
    if (out_fd == STDOUT_FILENO && ending) return;
    int wait_ms = -1;
    if (ending) {
      if (give_up_at < 0) give_up_at = now_ms() + drop_after_ms;
      const long left = give_up_at - now_ms();
      if (left <= 0) {
        // What the terminal has not taken is old screen output: dropped once, it makes room
        // for the restore and the rows left as text.
        if (!output_dropped && terminal_in_foreground(STDOUT_FILENO)) {
          output_dropped = true;
          ::tcflush(out_fd, TCOFLUSH);
          continue;
        }
        return;
      }
      wait_ms = static_cast<int>(left);
    }
    pollfd ready{out_fd, POLLOUT, 0};
    ::poll(&ready, 1, wait_ms);
  }
}

// The grid's rows from the top to the cursor's row, each as glyphs with trailing blanks
// dropped. Plain computation and write() only, so a signal handler may use it.
void write_rows_as_text(bool utf8) {
  const ConsoleGrid& grid = console_grid();
  char line[console_columns * 3 + 1];
  for (int row = 0; row <= grid.row && row < console_rows; ++row) {
    std::size_t length = 0;
    std::size_t kept = 0;
    for (const Cell& cell : grid.cells[row]) {
      const BYTE character = cell.character;
      if (utf8)
        length += cp437_utf8(character, line + length);
      else
        line[length++] = cp437_ascii[character];
      if (character != ' ' && character != 0x00 && character != 0xFF) kept = length;
    }
    line[kept] = '\n';
    write_all(line, kept + 1);
  }
}

// Why there is no screen, for the user: the terminal's name with any control byte shown as
// \xHH.
void Presenter::refuse(const char* reason, const char* term) {
  std::size_t length = 0;
  auto add = [&](const char* text) {
    for (; *text != '\0' && length + 5 < sizeof refusal_; ++text) {
      const auto byte = static_cast<unsigned char>(*text);
      if (byte < 0x20 || byte == 0x7F)
        length += static_cast<std::size_t>(std::snprintf(refusal_ + length, 5, "\\x%02X", byte));
      else
        refusal_[length++] = *text;
    }
  };
  if (term != nullptr) {
    // A longer name is cut, so that the line on stderr still fits 80 columns.
    constexpr std::size_t longest_shown = 16;
    char shown[longest_shown + 1];
    const std::size_t name_length = std::strlen(term);
    const std::size_t kept = name_length > longest_shown ? longest_shown - 3 : name_length;
    std::memcpy(shown, term, kept);
    std::memcpy(shown + kept, name_length > longest_shown ? "..." : "", name_length > longest_shown ? 4 : 1);
    add("TERM=\"");
    add(shown);
    add("\" ");
  }
  add(reason);
  refusal_[length] = '\0';
}

// The terminal's entry; without cursor addressing there is no screen to draw on.
bool Presenter::load_terminal() {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    refuse("TERM is not set", nullptr);
    return false;
  }
  int status = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &status) != 0 || status != 1) {
    if (status == 0)
      refuse("has no terminfo entry", term);
    else
      refuse("no terminfo database to look TERM up in", nullptr);
    return false;
  }
  terminal_ = cur_term;
  cup_ = capability("cup");
  for (auto& row : places_)
    for (std::string& place : row) place.clear();
  if (cup_.empty()) {
    del_curterm(terminal_);
    terminal_ = nullptr;
    refuse("cannot move the cursor", term);
    return false;
  }
  sgr0_ = capability("sgr0");
  bold_ = capability("bold");
  rev_ = capability("rev");
  op_ = capability("op");
  el_ = capability("el");
  clear_ = capability("clear");
  smcup_ = capability("smcup");
  rmcup_ = capability("rmcup");
  civis_ = capability("civis");
  cnorm_ = capability("cnorm");
  smkx_ = capability("smkx");
  rmkx_ = capability("rmkx");
  rmir_ = capability("rmir");
  colour_erase_ = tigetflag("bce") > 0;
  last_cell_scrolls_ = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
  const std::string setaf = capability("setaf");
  const std::string setab = capability("setab");
  const int colours = tigetnum("colors");
  const int pairs = tigetnum("pairs");
  palette_ = Palette::none;
  if (!setaf.empty() && !setab.empty()) {
    if (colours >= 16 && pairs > 128)
      palette_ = Palette::sixteen;
    else if (colours >= 8 && pairs >= 64)
      palette_ = Palette::eight;
  }
  if (palette_ != Palette::none) {
    for (int colour = 0; colour < 16; ++colour) {
      const int number = palette_ == Palette::sixteen ? terminfo_colour[colour & 7] + (colour & 8)
                                                      : terminfo_colour[colour & 7];
      foreground_[colour] = with_parameter(setaf, number);
    }
    for (int colour = 0; colour < 8; ++colour) background_[colour] = with_parameter(setab, terminfo_colour[colour]);
  }
  return true;
}

// A descriptor of the terminal of its own, not blocking, which leaves standard output (and
// the shell's descriptor of the terminal) as it was; without one, standard output.
void Presenter::open_output() {
  out_fd = STDOUT_FILENO;
  const char* name = ::ttyname(STDOUT_FILENO);
  const int fd = ::open(name != nullptr ? name : "/proc/self/fd/1", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  if (!same_terminal(fd, STDOUT_FILENO)) {
    ::close(fd);
    return;
  }
  out_fd = fd;
}

void Presenter::look_up_size() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    screen_lines_ = size.ws_row;
    screen_columns_ = size.ws_col;
    return;
  }
  const int entry_lines = tigetnum("lines");
  const int entry_columns = tigetnum("cols");
  screen_lines_ = entry_lines > 0 ? entry_lines : console_rows;
  screen_columns_ = entry_columns > 0 ? entry_columns : console_columns;
}

bool Presenter::start() {
  if (active()) return true;
  refusal_[0] = '\0';
  if (::isatty(STDOUT_FILENO) == 0) return false;
  std::setlocale(LC_CTYPE, "");
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  if (!load_terminal()) return false;
  keys_here_ = same_terminal(STDIN_FILENO, STDOUT_FILENO);
  have_original_ = false;
  hurry = 0;
  give_up_at = -1;
  output_dropped = false;
  open_output();
  resize_pending = 0;
  struct sigaction action {};
  action.sa_handler = on_resize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, &previous_resize_);
  look_up_size();
  out_.reserve(64 * 1024);
  out_.clear();
  keep_restore_sequence();
  keep_sequence(resume_, sizeof resume_, resume_length_, {&smcup_, &rmir_, &civis_, &smkx_});
  given_back = 1;  // until taken, here or once in the foreground
  set_fatal_restore([] { presenter.fatal_restore(); });
  set_terminal_handover([] { presenter.give_back(); }, [] { presenter.take(); });
  active_ = true;
  redraw_all_ = true;
  take();
  flush();
  return true;
}

// What the fatal-signal path writes: colours off, cursor back, keypad off, the alternate
// screen left.
void Presenter::keep_restore_sequence() {
  keep_sequence(restore_, sizeof restore_, restore_length_, {&sgr0_, &cnorm_, &rmkx_, &rmcup_});
}

// Sequences kept in plain storage, for a signal's handler to write.
void Presenter::keep_sequence(char* into, std::size_t size, std::size_t& length,
                              std::initializer_list<const std::string*> parts) {
  length = 0;
  for (const std::string* sequence : parts) {
    if (length + sequence->size() > size) break;
    std::memcpy(into + length, sequence->data(), sequence->size());
    length += sequence->size();
  }
}

// The whole screen blank. With colours, erasing fills with the grid's black where the
// terminal erases in the colours set, as a screen library assumes black on black to be the
// terminal's own colours when it has eight.
void Presenter::erase_all() {
  out_ += sgr0_;
  attribute_ = -1;
  if (palette_ == Palette::sixteen) out_ += op_;
  if (palette_ == Palette::eight && colour_erase_) {
    out_ += foreground_[0];
    out_ += background_[0];
    attribute_ = 0x00;
  }
  if (!clear_.empty()) {
    out_ += clear_;
  } else {
    for (int row = 0; row < screen_lines_; ++row) {
      out_ += with_parameters(cup_, row, 0);
      if (!el_.empty())
        out_ += el_;
      else
        out_.append(static_cast<std::size_t>(screen_columns_ - (row == screen_lines_ - 1 && last_cell_scrolls_)), ' ');
    }
  }
  row_ = -1;
  column_ = -1;
}

// A blank in the colours the screen was erased with needs no drawing after an erase.
bool Presenter::shows_as_erased(Cell cell) const {
  if (cell.character != ' ' && cell.character != 0x00) return false;
  switch (palette_) {
    case Palette::sixteen: return false;
    case Palette::eight: return (cell.attribute & 0x7F) == 0x00;
    case Palette::none: return (cell.attribute & 0x78) == 0x00;
  }
  return false;
}

void Presenter::move_to(int row, int column) {
  if (row == row_ && column == column_) return;
  if (row < console_rows && column < console_columns) {
    std::string& place = places_[row][column];
    if (place.empty()) place = with_parameters(cup_, row, column);
    out_ += place;
  } else {
    out_ += with_parameters(cup_, row, column);
  }
  row_ = row;
  column_ = column;
}

// Sixteen colours: the bright ones are colours 8-15. Eight: bright foregrounds are bold.
// None: a coloured background is reverse video, a bright foreground bold. Turning bold or
// reverse off takes sgr0, which also drops the colours.
void Presenter::set_attribute(int attribute) {
  attribute &= 0x7F;
  if (attribute == attribute_) return;
  const int foreground = attribute & 0x0F;
  const int background = attribute >> 4;
  const bool known = attribute_ >= 0;
  const int old_foreground = known ? attribute_ & 0x0F : -1;
  const int old_background = known ? attribute_ >> 4 : -1;
  switch (palette_) {
    case Palette::sixteen:
      if (foreground != old_foreground) out_ += foreground_[foreground];
      if (background != old_background) out_ += background_[background];
      break;
    case Palette::eight: {
      const bool bright = foreground >= 8;
      const bool was_bright = known && old_foreground >= 8;
      bool colours_known = known;
      if (!known || (was_bright && !bright)) {
        out_ += sgr0_;
        colours_known = false;
      }
      if (bright && (!colours_known || !was_bright)) out_ += bold_;
      if (!colours_known || (foreground & 7) != (old_foreground & 7)) out_ += foreground_[foreground & 7];
      if (!colours_known || background != old_background) out_ += background_[background];
      break;
    }
    case Palette::none: {
      const bool bright = foreground >= 8;
      const bool reverse = background != 0;
      const bool was_bright = known && old_foreground >= 8;
      const bool was_reverse = known && old_background != 0;
      bool reset = !known;
      if ((was_bright && !bright) || (was_reverse && !reverse)) {
        out_ += sgr0_;
        reset = true;
      }
      if (bright && (reset || !was_bright)) out_ += bold_;
      if (reverse && (reset || !was_reverse)) out_ += rev_;
      break;
    }
  }
  attribute_ = attribute;
}

void Presenter::put_glyph(BYTE character) {
  if (utf8_) {
    char glyph[4];
    out_.append(glyph, cp437_utf8(character, glyph));
  } else {
    out_ += cp437_ascii[character];
  }
}

void Presenter::draw_notice() {
  move_to(screen_lines_ - 1, 0);
  set_attribute(dos_attribute);
  char text[96];
  const int length = std::snprintf(text, sizeof text, "Terminal %dx%d: showing the top left of the 80x25 screen",
                                   screen_columns_, screen_lines_);
  const int shown = std::min(std::max(length, 0), screen_columns_ - 1);
  out_.append(text, static_cast<std::size_t>(shown));
  out_ += el_;
  column_ = -1;
}

// A row the play screen leaves alone: blanks on black.
bool blank_row(const Cell (&row)[console_columns]) {
  for (const Cell& cell : row)
    if ((cell.character != ' ' && cell.character != 0x00) || (cell.attribute & 0x70) != 0) return false;
  return true;
}

void Presenter::flush() {
  if (!active()) return;
  if (given_back != 0) take();  // brought to the foreground without a stop (fg of a running job)
  if (given_back != 0) return;
  Cell shown[console_rows][console_columns];
  interrupts_off();  // the timer interrupt writes cells too
  std::memcpy(shown, console_grid().cells, sizeof shown);
  interrupts_on();
  if (resize_pending != 0) {
    resize_pending = 0;
    look_up_size();
    redraw_all_ = true;
  }
  constexpr int hidden_row = console_rows - 2;  // row 24, the one a 24-line terminal folds away
  const bool fold = screen_lines_ == console_rows - 1 && screen_columns_ >= console_columns &&
                    blank_row(shown[hidden_row]);
  if (fold != folded_) redraw_all_ = true;
  folded_ = fold;
  const bool all = redraw_all_;
  redraw_all_ = false;
  if (all) erase_all();
  const bool small = !fold && (screen_lines_ < console_rows || screen_columns_ < console_columns);
  const int shown_rows = small ? (screen_lines_ > 1 ? screen_lines_ - 1 : 1) : console_rows;
  const int shown_columns = std::min(screen_columns_, console_columns);
  // Most flushes find the grid as it was drawn: a row compares as one block of bytes, and
  // only a row that differs is looked at cell by cell.
  for (int row = 0; row < shown_rows; ++row) {
    if (fold && row == hidden_row) continue;
    if (!all && std::memcmp(shown[row], drawn_[row], sizeof shown[row]) == 0) continue;
    const int line = fold && row > hidden_row ? row - 1 : row;
    for (int column = 0; column < shown_columns; ++column) {
      const Cell cell = shown[row][column];
      if (all ? shows_as_erased(cell) : cell == drawn_[row][column]) continue;
      if (last_cell_scrolls_ && line == screen_lines_ - 1 && column == screen_columns_ - 1) continue;
      move_to(line, column);
      set_attribute(cell.attribute);
      put_glyph(cell.character);
      // In the last column the cursor waits at the margin; the next cell is addressed anew.
      column_ = column + 1 < screen_columns_ ? column + 1 : -1;
    }
  }
  std::memcpy(drawn_, shown, sizeof shown);
  if (all && small && screen_lines_ > 1) draw_notice();
  if (out_.empty()) return;
  write_all(out_.data(), out_.size());
  out_.clear();
}

// As a screen library ends: default colours, the bottom line cleared with the cursor at its
// start and shown again, keypad off, the alternate screen left, the terminal's modes back.
void Presenter::stop() {
  if (!active()) return;
  set_fatal_restore(nullptr);
  set_terminal_handover(nullptr, nullptr);
  // In the background the terminal is the shell's already (and setting its modes from there
  // would stop the program).
  if (given_back == 0 && terminal_in_foreground(STDOUT_FILENO)) {
    out_ += sgr0_;
    if (palette_ == Palette::sixteen) out_ += op_;
    out_ += with_parameters(cup_, screen_lines_ - 1, 0);
    out_ += el_;
    out_ += cnorm_;
    out_ += rmkx_;
    out_ += rmcup_;
    write_all(out_.data(), out_.size());
    // At once: waiting for the output to drain could wait for ever on a terminal nobody reads.
    if (have_original_) ::tcsetattr(STDOUT_FILENO, TCSANOW, &original_);
  }
  out_.clear();
  given_back = 0;
  sigaction(SIGWINCH, &previous_resize_, nullptr);
  del_curterm(terminal_);
  terminal_ = nullptr;
  active_ = false;
  write_rows_as_text(utf8_);
  if (out_fd != STDOUT_FILENO) ::close(out_fd);
  out_fd = STDOUT_FILENO;
}

// Before a stop (or a fatal signal): the terminal as the shell wants it; nothing is drawn
// until it is taken again.
void Presenter::give_back() {
  if (given_back != 0) return;  // in the background: it is the shell's already
  given_back = 1;
  write_all(restore_, restore_length_);
  if (have_original_ && terminal_in_foreground(STDOUT_FILENO)) ::tcsetattr(STDOUT_FILENO, TCSANOW, &original_);
}

// In the foreground (at the start, on continuing, or once fg has brought the job there): the
// terminal's modes as the shell has them now are kept and the terminal made raw, as a screen
// library sets it (no echo, no carriage return added to a line feed), the alternate screen
// again, and everything redrawn at the next flush (at the terminal's size now). In the
// background the terminal stays the shell's. Plain calls only: SIGCONT's handler runs it.
void Presenter::take() {
  if (!terminal_in_foreground(STDOUT_FILENO)) {
    given_back = 1;
    return;
  }
  if (given_back == 0) return;
  const bool modes_read = keys_here_ && ::tcgetattr(STDOUT_FILENO, &original_) == 0;
  if (modes_read) {
    have_original_ = true;
    raw_ = original_;
    raw_.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
    raw_.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    raw_.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw_.c_cc[VMIN] = 1;
    raw_.c_cc[VTIME] = 0;
  }
  // Taken before anything changes: a stop that interrupts the take from here on gives back
  // what it has begun (the modes kept just above), and the continue takes the terminal anew.
  given_back = 0;
  if (modes_read) ::tcsetattr(STDOUT_FILENO, TCSANOW, &raw_);
  write_all(resume_, resume_length_);
  resize_pending = 1;
}

void Presenter::fatal_restore() {
  hurry = 1;
  give_back();
  write_rows_as_text(utf8_);
}

}  // namespace

bool presenter_start() { return presenter.start(); }
bool presenter_active() { return presenter.active(); }
void presenter_flush() { presenter.flush(); }
void presenter_stop() { presenter.stop(); }
void presenter_fatal_restore() { presenter.fatal_restore(); }
const char* presenter_refusal() { return presenter.refusal(); }

}  // namespace pc
