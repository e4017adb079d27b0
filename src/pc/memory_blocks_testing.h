#pragma once
// Test control of the memory blocks: let the next `successes` requests succeed and refuse the
// one after (once); a negative count lets every request succeed again.

void memory_fail_after(int successes);
