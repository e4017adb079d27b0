// The console cases on the emulated PC's console: printed, then its 80x25 cells (character,
// then attribute) and the cursor written in hex, one row a line, as console_cases_dos.cpp
// writes DOS's video memory.
#include <cstdio>

#include "console_cases.h"
#include "pc/console_grid.h"
#include "platform/console.h"

int main() {
  pc::console_reset();
  print_console_cases();
  for (int row = 1; row <= pc::console_rows; ++row) {
    for (int column = 1; column <= pc::console_columns; ++column) {
      const pc::Cell cell = pc::console_cell(column, row);
      std::printf("%02x%02x", cell.character, cell.attribute);
    }
    std::printf("\n");
  }
  std::printf("cursor %d %d\n", console_column(), console_row());
  return 0;
}
