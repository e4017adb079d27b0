// The DOS layer's own calls of DOS: the end of the program, the program's block, Ctrl-C,
// vectors, handle output, and the formatting both kinds of text output share.
#include "dos/dos_services.h"
#include "dos/system_call.h"
#include "text/text_format.h"

void dos_exit(int status) {
  SystemCallRegisters r;
  r.eax = 0x4C00 | (status & 0xFF);
  system_call(SystemVector::dos, r);
  for (;;) {
  }
}

bool dos_shrink_to(DWORD image_end) {
  SystemCallRegisters r;
  r.eax = 0x4A00;
  r.ebx = (image_end + 15) >> 4;
  r.es = program_segment();
  system_call(SystemVector::dos, r);
  return !r.carry();
}

// A vector set to a far address (segment in the upper 16 bits), through DOS.
void dos_set_vector(BYTE vector, DWORD far_address) {
  SystemCallRegisters r;
  r.eax = DWORD{0x2500} | vector;
  r.edx = far_address & 0xFFFF;
  r.ds = static_cast<WORD>(far_address >> 16);
  system_call(SystemVector::dos, r);
}

// The far address of an entry of the program's own.
DWORD dos_far_address_of(void (*entry)()) {
  return (DWORD{program_segment()} << 16) | static_cast<WORD>(reinterpret_cast<DWORD>(entry));
}

// Ctrl-C and Ctrl-Break reach DOS's vector 23h, whose default ends the program: with the timer
// and the card set up that would leave vector 08h pointing into freed memory. The program's
// own handler returns at once; DOS puts the old vector back when the program ends.
asm(R"(
  .text
dos_break_entry:
  iretw
)");
extern "C" void dos_break_entry();

void dos_ignore_break() { dos_set_vector(0x23, dos_far_address_of(dos_break_entry)); }

void dos_write(WORD handle, const char* text, WORD bytes) {
  SystemCallRegisters r;
  r.eax = 0x4000;
  r.ebx = handle;
  r.ecx = bytes;
  r.edx = reinterpret_cast<DWORD>(text);
  system_call(SystemVector::dos, r);
}

// Formats into `text`, cut to what it holds; returns the length written. A conversion the
// program does not print ends the text where it stands.
int dos_format(char* text, int size, const char* format, va_list args) {
  const int length = text::format_text(text, static_cast<unsigned>(size), format, args);
  if (length < 0) return text::text_length(text);
  return length >= size ? size - 1 : length;
}
