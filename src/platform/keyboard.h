#pragma once
// The console keyboard: a poll and a read of one code without echo. Function and cursor keys
// arrive as 0 followed by their PC scan code.

bool key_waiting();
int key_read();
