// A small program for the presenter test in a real terminal. It fills the grid with every
// colour pair and every byte, then reads keys and shows the count and the last two codes,
// until Esc or a break. Layout (rows from 1):
//   rows 1-8:   background b = row - 1; for foreground f, columns 5f+1..5f+4 hold "f%Xb%d"
//               in that colour pair
//   rows 9-24:  byte 16 * (row - 9) + k in column 2k + 1, k = 0..15, light grey on black
//   row 9,  column 40: "count: N"; row 10, column 40: "last: A B"
// On the way out the cursor is on row 12, so rows 1-12 stay on the normal screen as text.
#include "pc/break_signal.h"
#include "pc/console_grid.h"
#include "pc/terminal_session.h"
#include "platform/console.h"
#include "platform/keyboard.h"

namespace {

void fill_grid() {
  for (int background = 0; background < 8; ++background)
    for (int foreground = 0; foreground < 16; ++foreground) {
      console_goto(1 + 5 * foreground, 1 + background);
      console_foreground(foreground);
      console_background(background);
      console_printf("f%Xb%d", foreground, background);
    }
  pc::ConsoleGrid& grid = pc::console_grid();
  for (int byte = 0; byte < 256; ++byte)
    grid.cells[8 + byte / 16][2 * (byte % 16)] = pc::Cell{static_cast<BYTE>(byte), 0x07};
  console_foreground(7);
  console_background(0);
}

void show_keys(int count, int before, int last) {
  console_goto(40, 9);
  console_printf("count: %d", count);
  console_clear_to_eol();
  console_goto(40, 10);
  console_printf("last: %d %d", before, last);
  console_clear_to_eol();
}

}  // namespace

int main() {
  terminal_start();
  console_hide_cursor();
  fill_grid();
  int count = 0;
  int before = -1;
  int last = -1;
  show_keys(count, before, last);
  for (;;) {
    while (!key_waiting()) {
    }
    const int code = key_read();
    if (code == 27) break;
    before = last;
    last = code;
    show_keys(++count, before, last);
  }
  console_goto(1, 12);
  terminal_end();
  const int signal = pc::break_signal();
  return signal != 0 ? 128 + signal : 0;
}
