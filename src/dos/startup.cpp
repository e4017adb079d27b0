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
extern const char dos_memory_message[];
extern const char dos_memory_message_end[];
int dos_start();
[[noreturn]] void dos_exit_with(int status);
}

// DOS enters a .COM at offset 0x100 with every segment register on its program segment
// prefix and the stack at the top of the block DOS gave it (the largest free one). Two checks
// come before anything is written, on DOS's stack:
// - The processor: a 386 or later, tested by FLAGS bits 12-15 (always set on an 8086, 8088 or
//   80186; always clear in real mode on an 80286; free on a 386). The test is in 8086
//   instructions only (.code16, 16-bit registers): everything after it, the register-block
//   routine for DOS calls included, uses 386 instructions.
// - The block: it must hold the image with its data and stacks (the segment past the block is
//   at offset 2 of the prefix); the zero-fill and the stacks lie above the loaded bytes.
// Their messages go out through a raw int 21h (write to standard output, then the end with
// status 1): the one place that does not call DOS through the register-block routine, which
// needs a 386 and a stack of the program's own. After them: the program's own stack (ESP set in
// full, its upper half being unknown), the zero-filled .bss, then dos_start. The assembler is
// in the compiler's 16-bit mode from the checks on; every size is written out.
asm(R"(
  .section .startup, "ax"
  .code16
  .globl _start
_start:
  pushfw
  popw %ax
  movw %ax, %cx
  andw $0x0FFF, %ax
  pushw %ax
  popfw
  pushfw
  popw %ax
  andw $0xF000, %ax
  cmpw $0xF000, %ax
  je 1f
  movw %cx, %ax
  orw $0xF000, %ax
  pushw %ax
  popfw
  pushfw
  popw %ax
  pushw %cx
  popfw
  testw $0xF000, %ax
  jnz 2f
1:
  movw $dos_cpu_message, %dx
  movw $dos_cpu_message_end - dos_cpu_message, %cx
  jmp 3f
2:
  movw 2, %ax
  movw %cs, %bx
  subw %bx, %ax
  cmpw $__image_paragraphs, %ax
  jae 4f
  movw $dos_memory_message, %dx
  movw $dos_memory_message_end - dos_memory_message, %cx
3:
  movw $1, %bx
  movb $0x40, %ah
  int $0x21
  movw $0x4C01, %ax
  int $0x21
4:
  .code16gcc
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
  .section .rodata
  .globl dos_memory_message, dos_memory_message_end
dos_cpu_message:
  .ascii "ERROR: Quenda needs a 386 or later processor!\r\n"
dos_cpu_message_end:
dos_memory_message:
  .ascii "ERROR: Not enough conventional memory!\r\n"
dos_memory_message_end:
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

// A command tail holds at most 126 characters, so at most 63 words (one character and a blank
// each): the program's name, the words and the null after them.
constexpr int longest_tail = 126;
constexpr int most_words = (longest_tail + 1) / 2;
char argument_text[longest_tail + 1];
char program_name[] = "QUENDA";
char* arguments[1 + most_words + 1];

// The command tail at offset 0x80 of the program segment prefix: a length byte, then the text
// up to a carriage return. Words are split at blanks and tabs.
int split_command_tail() {
  const BYTE* tail = __command_tail;
  int length = tail[0];
  if (length > longest_tail) length = longest_tail;
  for (int i = 0; i < length; ++i) argument_text[i] = static_cast<char>(tail[1 + i]);
  argument_text[length] = '\0';

  int count = 0;
  arguments[count++] = program_name;
  char* p = argument_text;
  while (*p != '\0') {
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
// runs the program. The block was found large enough; a resize refused all the same (a
// damaged memory chain) ends the run as a block too small would.
extern "C" int dos_start() {
  if (!dos_shrink_to(reinterpret_cast<DWORD>(__image_end))) {
    dos_write(1, dos_memory_message, static_cast<WORD>(dos_memory_message_end - dos_memory_message));
    return 1;
  }
  dos_ignore_break();
  for (void (**init)() = __init_array_start; init != __init_array_end; ++init) (*init)();
  const int argc = split_command_tail();
  return run_quenda(argc, arguments, nullptr);
}
