#pragma once
// The effect step of one channel: the row's effect command acting on the channel record.
#include "platform/types.h"

void effect_step(BYTE i);
