#pragma once
// Formatted output at the console's cursor in every way the consoles take it apart, for the DOS
// console and the emulated PC's to print alike (tests/scripts/dos_console.sh compares their
// cells): the status screen's fields in and out of their widths, constant and changing strings
// and formats, text that reaches the row's last cell, wraps and scrolls, and conversions that
// go by the text rules. Uses the platform's console alone.

void print_console_cases();
