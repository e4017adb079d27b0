#pragma once
// The 13 chorus and 13 reverb presets: names for the screen, words for the chip.
#include "platform/types.h"

extern const char* const ep1s[13];  // chorus names, 24 characters each
extern const char* const ep2s[13];  // reverb names, 21 characters each
extern const WORD ep1dat[13][5];
extern const WORD ep2dat[13][28];

void awe32SetReverbType(BYTE type);
void awe32SetChorusType(BYTE type);
