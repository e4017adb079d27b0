// Start-up and the runtime of the DOS build: the .COM entry, the C library pieces the compiler
// calls on its own (memcpy, memset, memmove, memcmp, 64-bit division) and the command line
// from the program segment prefix. Nothing prebuilt is linked: a 32-bit library's code does
// not run in real mode.
#include <stddef.h>

#include "dos/dos_services.h"
#include "driver/run_sequence.h"
#include "platform/types.h"

extern "C" {
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
extern char __bss_start[];
extern char __bss_end[];
extern char __image_end[];
extern const BYTE __command_tail[];  // offset 0x80 of the program segment prefix
int dos_start();
[[noreturn]] void dos_exit_with(int status);
}

// DOS enters a .COM at offset 0x100 with every segment register on its program segment
// prefix. The upper halves of the 32-bit registers are unknown: ESP is set in full. The
// assembler is already in the compiler's 16-bit mode; every size is written out.
asm(R"(
  .section .startup, "ax"
  .globl _start
_start:
  cli
  movw %cs, %ax
  movw %ax, %ds
  movw %ax, %es
  movw %ax, %ss
  movl $__stack_top, %esp
  sti
  cld
  movl $__bss_start, %edi
  movl $__bss_end, %ecx
  subl %edi, %ecx
  xorl %eax, %eax
  rep stosb
  calll dos_start
  pushl %eax
  calll dos_exit_with
  .text
)");

extern "C" {

void* memcpy(void* to, const void* from, size_t bytes) {
  auto* d = static_cast<char*>(to);
  const auto* s = static_cast<const char*>(from);
  while (bytes-- != 0) *d++ = *s++;
  return to;
}

void* memmove(void* to, const void* from, size_t bytes) {
  auto* d = static_cast<char*>(to);
  const auto* s = static_cast<const char*>(from);
  if (d < s) {
    while (bytes-- != 0) *d++ = *s++;
  } else {
    while (bytes-- != 0) d[bytes] = s[bytes];
  }
  return to;
}

void* memset(void* to, int value, size_t bytes) {
  auto* d = static_cast<unsigned char*>(to);
  while (bytes-- != 0) *d++ = static_cast<unsigned char>(value);
  return to;
}

int memcmp(const void* a, const void* b, size_t bytes) {
  const auto* p = static_cast<const unsigned char*>(a);
  const auto* q = static_cast<const unsigned char*>(b);
  for (size_t i = 0; i < bytes; ++i)
    if (p[i] != q[i]) return p[i] < q[i] ? -1 : 1;
  return 0;
}

size_t strlen(const char* text) {
  size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

// 64-bit division by shift and subtract: a 32-bit library's helpers do not run here.
unsigned long long __udivmoddi4(unsigned long long n, unsigned long long d, unsigned long long* remainder) {
  unsigned long long q = 0;
  unsigned long long r = 0;
  if (d == 0) {
    if (remainder != nullptr) *remainder = 0;
    return ~0ULL;
  }
  for (int bit = 63; bit >= 0; --bit) {
    r = (r << 1) | ((n >> bit) & 1);
    if (r >= d) {
      r -= d;
      q |= 1ULL << bit;
    }
  }
  if (remainder != nullptr) *remainder = r;
  return q;
}

unsigned long long __udivdi3(unsigned long long n, unsigned long long d) { return __udivmoddi4(n, d, nullptr); }

unsigned long long __umoddi3(unsigned long long n, unsigned long long d) {
  unsigned long long r = 0;
  __udivmoddi4(n, d, &r);
  return r;
}

long long __divdi3(long long n, long long d) {
  const bool negative = (n < 0) != (d < 0);
  const unsigned long long q =
      __udivdi3(n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n),
                d < 0 ? 0ULL - static_cast<unsigned long long>(d) : static_cast<unsigned long long>(d));
  return negative ? -static_cast<long long>(q) : static_cast<long long>(q);
}

long long __moddi3(long long n, long long d) {
  unsigned long long r = 0;
  __udivmoddi4(n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n),
               d < 0 ? 0ULL - static_cast<unsigned long long>(d) : static_cast<unsigned long long>(d), &r);
  return n < 0 ? -static_cast<long long>(r) : static_cast<long long>(r);
}

void __cxa_pure_virtual() { dos_exit(3); }

// The program's own formatting does every conversion it prints; whatever else reaches the
// library's formatter comes out empty.
int vsnprintf(char* out, size_t size, const char*, __builtin_va_list) {
  if (size > 0) out[0] = '\0';
  return 0;
}

}  // extern "C"

namespace {

constexpr int most_arguments = 16;
char argument_text[128];
char program_name[] = "QUENDA";
char* arguments[most_arguments + 1];

// The command tail at offset 0x80 of the program segment prefix: a length byte, then the text
// up to a carriage return. Words are split at blanks and tabs.
int split_command_tail() {
  const BYTE* tail = __command_tail;
  int length = tail[0];
  if (length > 126) length = 126;
  for (int i = 0; i < length; ++i) argument_text[i] = static_cast<char>(tail[1 + i]);
  argument_text[length] = '\0';

  int count = 0;
  arguments[count++] = program_name;
  char* p = argument_text;
  while (*p != '\0' && count < most_arguments) {
    while (*p == ' ' || *p == '\t' || *p == '\r') *p++ = '\0';
    if (*p == '\0') break;
    arguments[count++] = p;
    while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\r') ++p;
  }
  arguments[count] = nullptr;
  return count;
}

}  // namespace

// The start-up's way out: main's value as the exit status.
extern "C" void dos_exit_with(int status) { dos_exit(status); }

// Gives DOS back the memory above the image, so that the far blocks can be allocated, then
// runs the program.
extern "C" int dos_start() {
  dos_shrink_to(reinterpret_cast<DWORD>(__image_end));
  dos_ignore_break();
  for (void (**init)() = __init_array_start; init != __init_array_end; ++init) (*init)();
  const int argc = split_command_tail();
  return run_quenda(argc, arguments, nullptr);
}
