#pragma once
// The keyboard's raw mode on a terminal on standard input (without echo, Ctrl-C as a byte),
// set up and given back by the terminal session.

namespace pc {

void keyboard_start_raw();
void keyboard_end_raw();
// Forgets decoded codes and the end of the input (tests).
void keyboard_reset();

}  // namespace pc
