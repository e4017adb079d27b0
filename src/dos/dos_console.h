#pragma once
// The console keeps its cursor in memory, so that nothing but memory is touched inside the
// timer interrupt; the BIOS shows it. Around DOS's own text output, which writes at the BIOS
// cursor and moves it, the foreground gives the cursor to the BIOS and takes it back.

#include <stdarg.h>

void console_cursor_to_bios();
void console_cursor_from_bios();

// Formatted output at the cursor by the text rules, whatever the format (console_printf.cpp
// takes the formats it knows another way).
void console_print_by_text_rules(const char* format, va_list args);
