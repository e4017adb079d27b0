#pragma once
// Formatted output to standard output.

void out_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
