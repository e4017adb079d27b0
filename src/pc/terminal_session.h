#pragma once
// The terminal as the PC's screen and keyboard for a whole run of the program.

// Installs the break guard; with standard output on a terminal, starts the presenter (the
// terminal shows the console grid, and standard output goes into the grid); with standard
// input on a terminal, reads keys raw. Returns whether the presenter runs. Otherwise standard
// output goes both to the process's stdout as plain text and into the grid.
// `plays`: the run ends by itself after the song has played this often (0: it does not), for
// the line that says the keys have ended.
bool terminal_start(unsigned plays = 0);

// Gives the terminal back: raw mode off, the presenter's restore and the rows left as text.
// Also run at exit; more calls do nothing.
void terminal_end();
