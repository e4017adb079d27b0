// The player's records and the timer globals. All zero until play_init gives them their start
// values.
#include "player/player_state.h"

CHANNEL channel[8];
PLAYSTATE play;
DWORD clock_counter;
DWORD clock_ticks;
interrupt_routine BIOSTimerHandler;
