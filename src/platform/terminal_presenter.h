#pragma once
// The terminal presenter: mirrors the console grid onto the user's terminal (ncursesw) with
// the sixteen PC colours and the code page 437 glyphs, on the alternate screen with the
// cursor hidden, redrawing only what changed. It draws only when the foreground flushes.
// It also owns the terminal's keyboard while it runs.

namespace pc {

// Takes over the terminal on standard output (standard input for keys when it is one).
bool presenter_start();
bool presenter_active();

// Draws what changed in the grid since the last flush.
void presenter_flush();

// One key code from the terminal library without waiting (its KEY_ codes for the function
// and cursor keys), or -1 when none is waiting. A resize is handled here and reads as none.
int presenter_read_key();

// Restores the terminal, leaves the alternate screen, then writes the grid's rows from the
// top to the cursor's row as plain text. Safe to call more than once.
void presenter_stop();

// The same from a fatal signal's handler, with async-signal-safe calls only.
void presenter_fatal_restore();

}  // namespace pc
