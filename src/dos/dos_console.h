#pragma once
// The console keeps its cursor in memory, so that nothing but memory is touched inside the
// timer interrupt; the BIOS shows it. Around DOS's own text output, which writes at the BIOS
// cursor and moves it, the foreground gives the cursor to the BIOS and takes it back.

void console_cursor_to_bios();
void console_cursor_from_bios();
