// The keyboard through the BIOS.
#include "dos/system_call.h"
#include "platform/keyboard.h"

// The BIOS gives a key as scan code and character; a function or cursor key has character 0
// (or 0xE0 on the extended keyboard) and arrives here as 0, then its scan code.

namespace {
int pending_scan = -1;
}

bool key_waiting() {
  if (pending_scan >= 0) return true;
  SystemCallRegisters r;
  r.eax = 0x0100;
  system_call(SystemVector::keyboard, r);
  return !r.zero();
}

int key_read() {
  if (pending_scan >= 0) {
    const int scan = pending_scan;
    pending_scan = -1;
    return scan;
  }
  SystemCallRegisters r;
  r.eax = 0x0000;
  system_call(SystemVector::keyboard, r);
  const int character = r.ax() & 0xFF;
  const int scan = r.ax() >> 8;
  if (character == 0 || character == 0xE0) {
    pending_scan = scan;
    return 0;
  }
  return character;
}
