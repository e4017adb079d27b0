#pragma once
// Constant tables of the player: pitch per period, attenuation per volume and the waveform
// half-sine.
#include "platform/types.h"

extern const WORD freq_pal[744];   // period 113..856 -> pitch, 3546895 Hz period clock (PAL)
extern const WORD freq_ntsc[744];  // the same for 3579545 Hz (NTSC)
extern const BYTE vol_table[64];
extern const BYTE sinetable[32];
