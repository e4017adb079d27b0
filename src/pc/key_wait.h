#pragma once
// Sleeping in the foreground while the program waits for a key: the sleep also ends as soon
// as the terminal has a byte for the keyboard, so keys answer at once however long the sleep,
// and a sleep that ran out tells the keyboard that nothing came, so its next look at the
// terminal costs no call of its own.
#include <chrono>

namespace pc {

// Sleeps until `deadline`; while the keyboard waits for a key from a raw terminal on standard
// input, until a byte arrives there at the latest. A signal also ends it.
void sleep_until_key_or(std::chrono::steady_clock::time_point deadline);

}  // namespace pc
