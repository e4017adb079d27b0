#pragma once
// Memory blocks outside the program's data. A request for zero bytes is refused (null).
#include "platform/types.h"

void* memory_obtain(DWORD bytes, bool zero_filled);
void memory_release(void* block);
