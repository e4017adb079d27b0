#pragma once
// The status screen: the fixed frame and the live fields.

extern const char* const effect_string[16];
extern const char* const eeffect_string[16];

void init_screen();
void play_screen();
