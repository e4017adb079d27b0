#pragma once
// The keyboard's raw mode on a terminal on standard input (without echo, Ctrl-C as a byte),
// set up and given back by the terminal session, and what the machine tells the keyboard.

namespace pc {

void keyboard_start_raw();
void keyboard_end_raw();
// Forgets decoded codes, the end of the input and an Esc asked for (tests).
void keyboard_reset();

// Called once when standard input ends (no more keys will come); null: nothing.
using InputEndNotice = void (*)();
void set_input_end_notice(InputEndNotice notice);
bool key_input_ended();

// The machine ends the run as the Esc key would: every key read from now on reads Esc.
void read_esc_from_now_on();

}  // namespace pc
