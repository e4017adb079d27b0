// The terminal presenter: an 80x25 pad of ncursesw mirrors the console grid. Only cells that
// changed since the last flush are redrawn; a terminal smaller than the grid shows its top
// left part through the pad with a one-line notice below. Every way out restores the terminal
// and leaves the grid's rows down to the cursor on the normal screen as plain text.
#include "platform/terminal_presenter.h"

#include <curses.h>
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/break_signal.h"
#include "platform/console_grid.h"
#include "platform/cp437_glyphs.h"
#include "platform/interrupts.h"

namespace pc {
namespace {

// PC colour number -> curses colour number (PC: black, blue, green, cyan, red, magenta,
// brown, light grey).
constexpr short curses_colour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

enum class Palette { sixteen, eight, none };

class Presenter {
 public:
  bool start();
  void stop();
  void flush();
  int read_key();
  void fatal_restore();
  bool active() const { return screen_ != nullptr; }

 private:
  void set_up_colours();
  void define_keys();
  void keep_restore_sequence();
  void draw_cell(int row, int column, Cell cell);
  void show(int first, int last);
  void resized();

  SCREEN* screen_ = nullptr;
  WINDOW* pad_ = nullptr;
  WINDOW* notice_ = nullptr;
  bool utf8_ = false;
  Palette palette_ = Palette::none;
  bool redraw_all_ = true;
  Cell drawn_[console_rows][console_columns];
  termios original_{};
  bool have_original_ = false;
  char restore_[256] = {};
  std::size_t restore_length_ = 0;
};

Presenter presenter;

void write_all(int fd, const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, text, length);
    if (written <= 0) return;
    text += written;
    length -= static_cast<std::size_t>(written);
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
      if (utf8) length += cp437_utf8(character, line + length);
      else line[length++] = cp437_ascii[character];
      if (character != ' ' && character != 0x00 && character != 0xFF) kept = length;
    }
    line[kept] = '\n';
    write_all(STDOUT_FILENO, line, kept + 1);
  }
}

bool Presenter::start() {
  if (active()) return true;
  if (::isatty(STDOUT_FILENO) == 0) return false;
  std::setlocale(LC_CTYPE, "");
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  have_original_ = ::tcgetattr(STDOUT_FILENO, &original_) == 0;
  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) return false;
  set_term(screen_);
  raw();
  noecho();
  nonl();
  set_escdelay(25);
  typeahead(-1);  // an update need not look for waiting keys first: the poll reads them
  curs_set(0);
  set_up_colours();
  pad_ = newpad(console_rows, console_columns);
  keypad(pad_, TRUE);
  nodelay(pad_, TRUE);
  leaveok(pad_, TRUE);  // the cursor is hidden: no need to move it back after an update
  define_keys();
  keep_restore_sequence();
  set_fatal_restore([] { presenter.fatal_restore(); });
  redraw_all_ = true;
  wnoutrefresh(stdscr);
  flush();
  return true;
}

void Presenter::set_up_colours() {
  palette_ = Palette::none;
  if (!has_colors() || start_color() == ERR) return;
  if (COLORS >= 16 && COLOR_PAIRS > 128) {
    palette_ = Palette::sixteen;
    for (short background = 0; background < 8; ++background)
      for (short foreground = 0; foreground < 16; ++foreground)
        init_pair(static_cast<short>(background * 16 + foreground + 1),
                  static_cast<short>(curses_colour[foreground & 7] + (foreground & 8)), curses_colour[background]);
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    // Pair 0 is fixed: make it black on black, the first of the 64.
    palette_ = Palette::eight;
    assume_default_colors(COLOR_BLACK, COLOR_BLACK);
    for (short background = 0; background < 8; ++background)
      for (short foreground = 0; foreground < 8; ++foreground)
        if (background != 0 || foreground != 0)
          init_pair(static_cast<short>(background * 8 + foreground), curses_colour[foreground], curses_colour[background]);
  }
}

// Home and End as some terminals (tmux among them) send them, and the keypad's variants.
void Presenter::define_keys() {
  define_key("\033[1~", KEY_HOME);
  define_key("\033[7~", KEY_HOME);
  define_key("\033[H", KEY_HOME);
  define_key("\033OH", KEY_HOME);
  define_key("\033[4~", KEY_END);
  define_key("\033[8~", KEY_END);
  define_key("\033[F", KEY_END);
  define_key("\033OF", KEY_END);
  define_key("\033OM", KEY_ENTER);
}

// What the fatal-signal path writes: leave the alternate screen, cursor back, colours off,
// keypad off.
void Presenter::keep_restore_sequence() {
  restore_length_ = 0;
  for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"}) {
    const char* sequence = tigetstr(name);
    if (sequence == nullptr || sequence == reinterpret_cast<char*>(-1)) continue;
    const std::size_t length = std::strlen(sequence);
    if (restore_length_ + length > sizeof restore_) break;
    std::memcpy(restore_ + restore_length_, sequence, length);
    restore_length_ += length;
  }
}

void Presenter::draw_cell(int row, int column, Cell cell) {
  const int foreground = cell.attribute & 0x0F;
  const int background = (cell.attribute >> 4) & 0x07;
  attr_t attributes = A_NORMAL;
  short pair = 0;
  switch (palette_) {
    case Palette::sixteen: pair = static_cast<short>(background * 16 + foreground + 1); break;
    case Palette::eight:
      pair = static_cast<short>(background * 8 + (foreground & 7));
      if (foreground >= 8) attributes |= A_BOLD;
      break;
    case Palette::none:
      if (background != 0) attributes |= A_REVERSE;
      if (foreground >= 8) attributes |= A_BOLD;
      break;
  }
  if (utf8_) {
    wchar_t glyph[2] = {static_cast<wchar_t>(cp437_unicode[cell.character]), L'\0'};
    cchar_t shown;
    setcchar(&shown, glyph, attributes, pair, nullptr);
    mvwadd_wch(pad_, row, column, &shown);  // the bottom-right cell reports an error, but is stored
  } else {
    const auto glyph = static_cast<chtype>(static_cast<unsigned char>(cp437_ascii[cell.character]));
    mvwaddch(pad_, row, column, glyph | attributes | static_cast<chtype>(COLOR_PAIR(pair)));
  }
}

void Presenter::flush() {
  if (!active()) return;
  Cell shown[console_rows][console_columns];
  interrupts_off();  // the timer interrupt writes cells too
  std::memcpy(shown, console_grid().cells, sizeof shown);
  interrupts_on();
  // Most polls find the grid as it was drawn: a row compares as one block of bytes, and
  // only a row that differs is looked at cell by cell.
  int first = redraw_all_ ? 0 : console_rows;  // the band of rows that changed
  int last = redraw_all_ ? console_rows - 1 : -1;
  for (int row = 0; row < console_rows; ++row) {
    if (!redraw_all_ && std::memcmp(shown[row], drawn_[row], sizeof shown[row]) == 0) continue;
    for (int column = 0; column < console_columns; ++column)
      if (redraw_all_ || !(shown[row][column] == drawn_[row][column])) {
        draw_cell(row, column, shown[row][column]);
        drawn_[row][column] = shown[row][column];
      }
    if (row < first) first = row;
    last = row;
  }
  redraw_all_ = false;
  if (first <= last) show(first, last);
}

// Copies the pad's rows first..last to the terminal (the library compares every cell of the
// rows it is given, so it gets only the band that changed).
void Presenter::show(int first, int last) {
  const bool small = LINES < console_rows || COLS < console_columns;
  const int rows = small ? (LINES > 1 ? LINES - 1 : 1) : console_rows;
  const int columns = COLS < console_columns ? COLS : console_columns;
  if (last > rows - 1) last = rows - 1;
  if (first <= last) pnoutrefresh(pad_, first, 0, first, 0, last, columns - 1);
  if (small && LINES > 1) {
    if (notice_ == nullptr) notice_ = newwin(1, COLS, LINES - 1, 0);
    werase(notice_);
    char text[96];
    std::snprintf(text, sizeof text, "Terminal %dx%d: showing the top left of the 80x25 screen", COLS, LINES);
    mvwaddnstr(notice_, 0, 0, text, COLS - 1);
    wnoutrefresh(notice_);
  }
  doupdate();
}

void Presenter::resized() {
  if (notice_ != nullptr) {
    delwin(notice_);
    notice_ = nullptr;
  }
  werase(stdscr);
  wnoutrefresh(stdscr);
  clearok(curscr, TRUE);
  redraw_all_ = true;
  flush();
}

int Presenter::read_key() {
  if (!active()) return -1;
  const int code = wgetch(pad_);
  if (code == KEY_RESIZE) {
    resized();
    return -1;
  }
  return code == ERR ? -1 : code;
}

void Presenter::stop() {
  if (!active()) return;
  set_fatal_restore(nullptr);
  endwin();
  std::fflush(stdout);
  if (notice_ != nullptr) delwin(notice_);
  delwin(pad_);
  notice_ = nullptr;
  pad_ = nullptr;
  delscreen(screen_);
  screen_ = nullptr;
  write_rows_as_text(utf8_);
}

void Presenter::fatal_restore() {
  write_all(STDOUT_FILENO, restore_, restore_length_);
  if (have_original_) ::tcsetattr(STDOUT_FILENO, TCSANOW, &original_);
  write_rows_as_text(utf8_);
}

}  // namespace

bool presenter_start() { return presenter.start(); }
bool presenter_active() { return presenter.active(); }
void presenter_flush() { presenter.flush(); }
int presenter_read_key() { return presenter.read_key(); }
void presenter_stop() { presenter.stop(); }
void presenter_fatal_restore() { presenter.fatal_restore(); }

}  // namespace pc
