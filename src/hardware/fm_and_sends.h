#pragma once
// The FM pass-through voices 30 and 31, and the per-voice send bytes.
#include "platform/types.h"

void awe32InitFM();
void awe32DisableFM();
void awe32SetChorusLevel(WORD oscillator, BYTE level);
void awe32SetReverbLevel(WORD oscillator, BYTE level);
void awe32SetPan(WORD oscillator, BYTE level);
