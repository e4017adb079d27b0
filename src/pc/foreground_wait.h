#pragma once
// The foreground waits (a key poll, a sleep): the machine uses the moment to move its clock
// on towards the wall clock, delivering timer interrupts and rendering sound. Without a
// machine (unit tests) waiting does nothing.

namespace pc {

using WaitHook = void (*)();
WaitHook set_wait_hook(WaitHook hook);  // returns the previous hook

}  // namespace pc

void foreground_wait();
