#pragma once
// One tick of the player, and the row decoder it uses.
#include "platform/types.h"

void update_channels();
void decompress_row(BYTE p, BYTE r);
