#pragma once
// The DOS layer's own calls of DOS and the BIOS, shared by its parts.
#include <stdarg.h>

#include "platform/types.h"

[[noreturn]] void dos_exit(int status);
// Keeps the program's memory block to the image (offsets below `image_end`), so that the rest
// of conventional memory is free for the far blocks; false when DOS refuses.
bool dos_shrink_to(DWORD image_end);
// Keeps Ctrl-C and Ctrl-Break from ending the program.
void dos_ignore_break();
// Writes bytes to a DOS handle (1: standard output).
void dos_write(WORD handle, const char* text, WORD bytes);
// Sets an interrupt vector to a far address (segment in the upper 16 bits), through DOS.
void dos_set_vector(BYTE vector, DWORD far_address);
// The far address of an entry of the program's own.
DWORD dos_far_address_of(void (*entry)());
// Formats into `text`, cut to what it holds; returns the length written.
[[gnu::format(printf, 3, 0)]] int dos_format(char* text, int size, const char* format, va_list args);
