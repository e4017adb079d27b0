#pragma once
// The terminal presenter: mirrors the console grid onto the user's terminal (the sequences of
// its terminfo entry) with the sixteen PC colours and the code page 437 glyphs, on the
// alternate screen with the cursor hidden, redrawing only what changed. It draws only when
// the foreground flushes. While it runs the terminal is raw, as the keyboard reads it.

namespace pc {

// Takes over the terminal on standard output; false when there is none, or when its entry
// cannot address the cursor.
bool presenter_start();
bool presenter_active();

// Why the last start found no screen on a terminal (TERM unset, unknown, or an entry that
// cannot address the cursor), as one phrase; null when it started or there is no terminal.
const char* presenter_refusal();

// Draws what changed in the grid since the last flush (everything after a resize).
void presenter_flush();

// Restores the terminal, leaves the alternate screen, then writes the grid's rows from the
// top to the cursor's row as plain text. Safe to call more than once.
void presenter_stop();

// The same from a fatal signal's handler, with async-signal-safe calls only.
void presenter_fatal_restore();

}  // namespace pc
