// The console cases on DOS (a test image of the DOS layer and the text core only): printed, then
// the 80x25 cells of video memory and the cursor written to standard output in hex, one row a
// line, as console_cases_linux.cpp writes the emulated PC's.
#include "console_cases.h"
#include "driver/run_sequence.h"
#include "platform/console.h"
#include "platform/std_output.h"
#include "platform/types.h"

int run_quenda(int, char**, const RunControl*) {
  print_console_cases();
  static WORD cells[25][80];  // read before any output, which DOS writes at the BIOS cursor
  for (int row = 0; row < 25; ++row)
    for (int column = 0; column < 80; ++column) {
      const DWORD at = static_cast<DWORD>((row * 80 + column) * 2);
      WORD cell;
      asm volatile("pushw %%fs\n\tmovw %w2, %%fs\n\tmovw %%fs:(%k1), %w0\n\tpopw %%fs"
                   : "=r"(cell)
                   : "r"(at), "r"(WORD{0xB800})
                   : "memory");
      cells[row][column] = cell;
    }
  const int column = console_column();
  const int row = console_row();
  for (int r = 0; r < 25; ++r) {
    char line[80 * 4 + 2];
    for (int c = 0; c < 80; ++c) {
      static const char hex[] = "0123456789abcdef";
      const WORD cell = cells[r][c];
      line[c * 4] = hex[(cell >> 4) & 15];
      line[c * 4 + 1] = hex[cell & 15];
      line[c * 4 + 2] = hex[(cell >> 12) & 15];
      line[c * 4 + 3] = hex[(cell >> 8) & 15];
    }
    line[80 * 4] = '\0';
    out_printf("%s\n", line);
  }
  out_printf("cursor %d %d\n", column, row);
  return 0;
}
