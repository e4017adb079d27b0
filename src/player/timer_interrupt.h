#pragma once
// Starting and stopping the player, the timer interrupt routine, and the timer divisor.
#include "platform/types.h"

void play_init();
void play_int();
void play_cleanup();

// Divisor of the interval timer for a tempo: 5965905 / (2 * bpm).
DWORD tempo_divisor(BYTE bpm);
// The divisor of the start tempo, 125 BPM: 50 ticks per second.
constexpr DWORD divisor_125_bpm = 23863;
// The divisor 0, which the timer takes as 65536: the system's own 18.2 Hz.
constexpr WORD system_timer_divisor = 0;

// Loads a divisor into channel 0 of the interval timer (mode 2, low byte then high byte).
void set_timer_divisor(WORD divisor);
// Loads clock_counter into the timer. A divisor above 16 bits (tempos below 46 BPM) is loaded
// halved, and play_int then ticks on every second timer interrupt.
void set_tick_timer();
// Whether the next timer interrupt of the hardware runs a tick: each one does, but below
// 46 BPM only every second one after the timer was loaded.
bool next_interrupt_ticks();
