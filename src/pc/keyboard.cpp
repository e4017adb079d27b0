// The keyboard: codes from a key script or from the bytes of standard input (a terminal in
// raw mode, a pipe, a file). Function and cursor keys become 0 and their PC scan code; an
// escape sequence that names no known key is dropped whole; a break reads as Esc. The end of
// standard input means no more keys: the program goes on until something else ends it. A
// terminal is read, and made raw, only while the program is in its foreground.
#include "platform/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>

#include "pc/break_signal.h"
#include "pc/foreground_wait.h"
#include "pc/key_wait.h"
#include "pc/keyboard_script.h"
#include "pc/keyboard_setup.h"
#include "pc/terminal_foreground.h"
#include "pc/terminal_presenter.h"

namespace pc {
namespace {

constexpr int esc = 27;
constexpr int ctrl_c = 3;
constexpr int ctrl_z = 26;
constexpr int sequence_wait_ms = 25;  // how long the rest of an escape sequence may take

// Scan codes of the PC keyboard.
enum Scan : int {
  f1 = 59,
  f10 = 68,
  f11 = 133,
  f12 = 134,
  home = 71,
  up = 72,
  page_up = 73,
  left = 75,
  right = 77,
  end = 79,
  down = 80,
  page_down = 81,
  insert = 82,
  del = 83,
};

// Codes decoded and not yet read: a key gives at most two (0 and its scan code).
struct KeyQueue {
  int codes[8] = {};
  int head = 0;
  int count = 0;
  bool empty() const { return count == 0; }
  void push(int code) {
    if (count < 8) codes[(head + count++) % 8] = code;
  }
  int pop() {
    const int code = codes[head];
    head = (head + 1) % 8;
    --count;
    return code;
  }
};

KeyQueue queue;
bool input_ended = false;
bool raw_terminal = false;     // standard input is a terminal, read raw
bool own_modes = false;        // and the keyboard sets its modes (no presenter does)
bool waiting_for_key = false;  // idle() is in its foreground wait
bool input_quiet = false;      // that wait watched the terminal and no byte came
bool quit_asked = false;       // every read is Esc from now on
bool end_noticed = false;      // the end notice has been given
InputEndNotice end_notice = nullptr;
volatile std::sig_atomic_t modes_taken = 0;  // the terminal is raw, its own modes kept
termios saved_termios{};

// The terminal's modes are taken, and given back, only while the program is in its
// foreground: in the background they are the shell's (and setting them would stop the
// program). Each take keeps the modes as they are then, as the shell has left them. Safe in a
// signal handler.
void take_modes() {
  if (modes_taken != 0 || !terminal_in_foreground(STDIN_FILENO)) return;
  if (::tcgetattr(STDIN_FILENO, &saved_termios) != 0) return;
  termios raw = saved_termios;
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Taken before the modes change: a stop that interrupts the take gives the kept modes back.
  modes_taken = 1;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

void give_back_modes() {
  if (modes_taken == 0) return;
  modes_taken = 0;
  if (terminal_in_foreground(STDIN_FILENO)) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
}

void input_has_ended() { input_ended = true; }

// The program looks for a key, and none will come: said once (a last Esc before the end is
// read as ever, and needs no word).
bool no_more_keys() {
  if (!end_noticed && end_notice != nullptr) end_notice();
  end_noticed = true;
  return false;
}

// A terminal is read only from the foreground (a read from the background stops the program).
bool may_read_input() {
  if (!raw_terminal) return true;
  if (!terminal_in_foreground(STDIN_FILENO)) return false;
  if (own_modes) take_modes();  // brought to the foreground without a stop (fg of a running job)
  return true;
}

void push_scan(int scan) {
  queue.push(0);
  queue.push(scan);
}

// --- Bytes of standard input ---

// One byte within timeout_ms (0: only if one is there), -1 when none came, -2 at the end.
int next_input_byte(int timeout_ms) {
  pollfd wanted{STDIN_FILENO, POLLIN, 0};
  const int ready = ::poll(&wanted, 1, timeout_ms);
  if (ready <= 0) return -1;
  unsigned char byte = 0;
  const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
  if (got == 1) return byte;
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return -1;
  return -2;
}

int next_sequence_byte() {
  const int byte = next_input_byte(sequence_wait_ms);
  if (byte == -2) input_has_ended();
  return byte < 0 ? -1 : byte;
}

int tilde_key(int number) {
  switch (number) {
    case 1:
    case 7: return home;
    case 2: return insert;
    case 3: return del;
    case 4:
    case 8: return end;
    case 5: return page_up;
    case 6: return page_down;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return f1 + number - 11;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return f1 + 5 + number - 17;
    case 23: return f11;
    case 24: return f12;
    default: return -1;
  }
}

int letter_key(int final) {
  switch (final) {
    case 'A': return up;
    case 'B': return down;
    case 'C': return right;
    case 'D': return left;
    case 'H': return home;
    case 'F': return end;
    default: return -1;
  }
}

// The keypad's corners in application mode (7, 9, 1, 3: Home, PgUp, End, PgDn on a PC).
int keypad_corner_key(int final) {
  switch (final) {
    case 'w': return home;
    case 'y': return page_up;
    case 'q': return end;
    case 's': return page_down;
    default: return -1;
  }
}

// After an Esc that has more bytes behind it: reads the rest of the sequence and queues the key
// it names, or nothing. CSI sequences run to their final byte (0x40-0x7E), SS3 sequences take
// one byte, anything else after Esc (Alt+key) is one byte.
void decode_escape(int second) {
  if (second == 'O') {
    const int final = next_sequence_byte();
    if (final >= 'P' && final <= 'S')
      push_scan(f1 + final - 'P');
    else if (final == 'M')
      queue.push(13);
    else if (const int scan = letter_key(final); scan >= 0)
      push_scan(scan);
    else if (const int corner = keypad_corner_key(final); corner >= 0)
      push_scan(corner);
    return;
  }
  if (second != '[') return;
  int number = 0;
  bool plain = true;  // only digits: no modifier, no private marker
  int final = next_sequence_byte();
  if (final == '[') {  // the Linux console's F1-F5: Esc [ [ A-E
    final = next_sequence_byte();
    if (final >= 'A' && final <= 'E') push_scan(f1 + final - 'A');
    return;
  }
  while (final >= 0x20 && final <= 0x3F) {
    if (final >= '0' && final <= '9')
      number = number * 10 + (final - '0');
    else
      plain = false;
    if (number > 1000) plain = false;
    final = next_sequence_byte();
  }
  if (!plain || final < 0x40 || final > 0x7E) return;
  int scan = -1;
  if (final == '~')
    scan = tilde_key(number);
  else if (number <= 1)
    scan = letter_key(final);
  if (scan >= 0) push_scan(scan);
}

void decode_byte(int byte) {
  switch (byte) {
    case ctrl_c:
      if (!caller_ignores(SIGINT)) raise_break(SIGINT);
      return;
    case ctrl_z:  // on a raw terminal the suspend key, as the terminal's own would be
      if (raw_terminal)
        suspend_program();
      else
        queue.push(byte);
      return;
    case 8:
    case 127: queue.push(8); return;
    case 10:
    case 13: queue.push(13); return;
    case esc: {
      const int second = next_sequence_byte();
      if (second < 0)
        queue.push(esc);
      else
        decode_escape(second);
      return;
    }
    default: queue.push(byte); return;
  }
}

// Decodes whatever input is there, without waiting for more.
void poll_input() {
  if (input_quiet) {  // the wait just looked, and the terminal had nothing
    input_quiet = false;
    return;
  }
  if (!may_read_input()) return;
  while (queue.empty() && !input_ended && break_signal() == 0) {
    const int byte = next_input_byte(0);
    if (byte == -1) return;
    if (byte == -2) {
      input_has_ended();
      return;
    }
    decode_byte(byte);
  }
}

bool wait_hook_installed() {
  const WaitHook hook = set_wait_hook(nullptr);
  set_wait_hook(hook);
  return hook != nullptr;
}

// Nothing to read yet: show the screen, and let the machine move on (or sleep a little).
void idle() {
  presenter_flush();
  if (wait_hook_installed()) {
    waiting_for_key = true;
    foreground_wait();
    waiting_for_key = false;
    return;
  }
  timespec pause{0, 2'000'000};
  ::nanosleep(&pause, nullptr);
}

bool code_ready() {
  if (break_signal() != 0 || quit_asked) return true;
  if (KeyScript* script = active_key_script()) return script->waiting();
  if (!queue.empty()) return true;
  if (!input_ended) poll_input();
  if (!queue.empty() || break_signal() != 0) return true;
  return input_ended ? no_more_keys() : false;
}

}  // namespace

void keyboard_start_raw() {
  if (raw_terminal || ::isatty(STDIN_FILENO) == 0) return;
  raw_terminal = true;
  if (presenter_active()) return;  // the presenter sets the raw mode
  own_modes = true;
  set_fatal_restore(give_back_modes);
  // A stop gives the terminal its modes back; continuing in the foreground makes it raw again.
  set_terminal_handover(give_back_modes, take_modes);
  take_modes();
}

void keyboard_end_raw() {
  if (!raw_terminal) return;
  raw_terminal = false;
  if (!own_modes) return;
  own_modes = false;
  set_fatal_restore(nullptr);
  set_terminal_handover(nullptr, nullptr);
  // Ended in the background (after a stop and bg) the modes are the shell's already.
  give_back_modes();
}

void keyboard_reset() {
  queue = KeyQueue{};
  input_ended = false;
  input_quiet = false;
  quit_asked = false;
  end_noticed = false;
}

void set_input_end_notice(InputEndNotice notice) { end_notice = notice; }

bool key_input_ended() { return input_ended; }

void read_esc_from_now_on() { quit_asked = true; }

void sleep_until_key_or(std::chrono::steady_clock::time_point deadline) {
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
  timespec wait{static_cast<std::time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  if (waiting_for_key && raw_terminal && !input_ended && active_key_script() == nullptr &&
      terminal_in_foreground(STDIN_FILENO)) {
    pollfd wanted{STDIN_FILENO, POLLIN, 0};
    input_quiet = ::ppoll(&wanted, 1, &wait, nullptr) == 0;
    return;
  }
  ::nanosleep(&wait, nullptr);
}

}  // namespace pc

bool key_waiting() {
  if (pc::code_ready()) return true;
  pc::idle();
  return false;
}

int key_read() {
  while (!pc::code_ready()) pc::idle();
  if (pc::break_signal() != 0 || pc::quit_asked) return pc::esc;
  if (pc::KeyScript* script = pc::active_key_script()) return script->read();
  return pc::queue.pop();
}
