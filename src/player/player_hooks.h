#pragma once
// Hooks for a program that runs the player from outside, as the offline render does: plain
// function pointers, null unless it sets them. The player only calls them; the plain program
// never sets them.
#include "platform/types.h"

// What the end of one tick did to the song's place (the flow commands and the row advance
// leave no mark of their own: `play` shows them).
struct TICKFLOW {
  BYTE loopback;  // the pattern loop sent the row back to its start
  BYTE songend;   // the position passed the last one and the song starts again
};

// Called at the end of every tick, with `play` as the tick leaves it.
extern void (*tick_flow_hook)(TICKFLOW flow);

// Called as the timer takes a new count: right before the high byte of the count goes out,
// the write with which the timer takes it.
extern void (*timer_load_hook)();
