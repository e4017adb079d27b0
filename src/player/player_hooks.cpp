// The player's hooks for a program that runs it from outside; null by default.
#include "player/player_hooks.h"

void (*tick_flow_hook)(TICKFLOW flow) = nullptr;
void (*timer_load_hook)() = nullptr;
