#pragma once
// Starting and stopping the player, the timer interrupt routine, and the timer divisor.
#include "platform/types.h"

void play_init();
void play_int();
void play_cleanup();

// Divisor of the interval timer for a tempo: 5965905 / (2 * bpm).
DWORD tempo_divisor(BYTE bpm);
// Loads a divisor into channel 0 of the interval timer (mode 2, low byte then high byte).
void set_timer_divisor(WORD divisor);
// Loads clock_counter into the timer. A divisor above 16 bits (tempos below 46 BPM) is loaded
// halved, and play_int then ticks on every second timer interrupt.
void set_tick_timer();
