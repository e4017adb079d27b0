#pragma once
// Every call of DOS or the BIOS goes through one routine: the registers it takes are set in a
// block, the routine saves every register of the caller, loads the block, issues the
// interrupt and stores what the call gives back, so no call site has to know which registers
// a DOS or BIOS service changes.
#include "platform/types.h"

struct SystemCallRegisters {
  DWORD eax = 0;
  DWORD ebx = 0;
  DWORD ecx = 0;
  DWORD edx = 0;
  DWORD esi = 0;
  DWORD edi = 0;
  WORD ds = 0;     // 0: the program's own segment
  WORD es = 0;     // 0: the program's own segment; after the call, what the service left in ES
  WORD flags = 0;  // after the call

  bool carry() const { return (flags & 0x0001) != 0; }
  bool zero() const { return (flags & 0x0040) != 0; }
  WORD ax() const { return static_cast<WORD>(eax); }
  WORD bx() const { return static_cast<WORD>(ebx); }
  WORD cx() const { return static_cast<WORD>(ecx); }
  WORD dx() const { return static_cast<WORD>(edx); }
};

// The vectors the DOS layer calls: the timer's (a software interrupt 08h), the video BIOS, the
// keyboard BIOS and DOS.
enum class SystemVector : BYTE { timer = 0x08, video = 0x10, keyboard = 0x16, dos = 0x21 };

void system_call(SystemVector vector, SystemCallRegisters& registers);

// The program's own segment (CS = DS = ES = SS in a .COM).
WORD program_segment();
