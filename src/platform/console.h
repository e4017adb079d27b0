#pragma once
// The console's text screen: 80x25 cells (character byte, attribute) with a cursor, written
// as text-mode video memory is. Positions are (column, row) from 1.

void console_clear();
void console_goto(int column, int row);
int console_column();
int console_row();
void console_foreground(int colour);  // 0-15
void console_background(int colour);  // 0-7
void console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void console_clear_to_eol();
void console_hide_cursor();
void console_show_cursor();
