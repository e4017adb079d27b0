#pragma once
// Descriptors 0, 1 and 2 are standard input, output and error by convention only: a program
// started with one of them closed would get it back from its next open(), and then write its
// messages into the file it opened there. So they are taken first, before anything is opened.
namespace host {

// Puts /dev/null on each of descriptors 0, 1 and 2 that is closed (read-only for 0, write-only
// for the others), so that no file the process opens becomes one of them. Without /dev/null
// the process ends with status 2 rather than write its files through them.
void hold_standard_descriptors();

}  // namespace host
