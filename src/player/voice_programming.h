#pragma once
// The three places of a tick that drive the voices: the voice update after each channel's
// effect step, the note set-up stage and the note start and cut stage.
#include "platform/types.h"

void voice_update(BYTE i);
void note_setup_stage();
void note_start_and_cut_stage();
