#include "dos/system_call.h"

#include <stddef.h>

extern "C" void dos_system_call(SystemCallRegisters* registers, BYTE vector);

// The block's layout is read by the assembly below.
static_assert(offsetof(SystemCallRegisters, eax) == 0);
static_assert(offsetof(SystemCallRegisters, ebx) == 4);
static_assert(offsetof(SystemCallRegisters, ecx) == 8);
static_assert(offsetof(SystemCallRegisters, edx) == 12);
static_assert(offsetof(SystemCallRegisters, esi) == 16);
static_assert(offsetof(SystemCallRegisters, edi) == 20);
static_assert(offsetof(SystemCallRegisters, ds) == 24);
static_assert(offsetof(SystemCallRegisters, es) == 26);
static_assert(offsetof(SystemCallRegisters, flags) == 28);

// dos_system_call(registers, vector): every 32-bit register, DS and ES are saved on the
// program's stack and put back at the end. The block's address stays on the stack across the
// call (a BIOS may change BP, and DS is the caller's choice during it); afterwards DS is the
// program's segment again, taken from SS (the program's stacks are in its own segment).
asm(R"(
  .text
  .globl dos_system_call
dos_system_call:
  pushal
  pushw %ds
  pushw %es
  movl 40(%esp), %esi
  movb 44(%esp), %al
  pushl %esi
  movw $0f, %bp
  cmpb $0x08, %al
  je 4f
  movw $1f, %bp
  cmpb $0x10, %al
  je 4f
  movw $2f, %bp
  cmpb $0x16, %al
  je 4f
  movw $3f, %bp
4:
  movw 26(%esi), %es
  movl 0(%esi), %eax
  movl 4(%esi), %ebx
  movl 8(%esi), %ecx
  movl 12(%esi), %edx
  movl 20(%esi), %edi
  pushw 24(%esi)
  movl 16(%esi), %esi
  popw %ds
  jmpw *%bp
0:
  int $0x08
  jmp 5f
1:
  int $0x10
  jmp 5f
2:
  int $0x16
  jmp 5f
3:
  int $0x21
5:
  pushfw
  pushl %esi
  movw %ss, %si
  movw %si, %ds
  movl 6(%esp), %esi
  movl %eax, 0(%esi)
  movl %ebx, 4(%esi)
  movl %ecx, 8(%esi)
  movl %edx, 12(%esi)
  popl %eax
  movl %eax, 16(%esi)
  movl %edi, 20(%esi)
  movw %es, 26(%esi)
  popw %ax
  movw %ax, 28(%esi)
  addl $4, %esp
  popw %es
  popw %ds
  popal
  retl
)");

WORD program_segment() {
  WORD segment = 0;
  asm volatile("movw %%cs, %0" : "=r"(segment));
  return segment;
}

void system_call(SystemVector vector, SystemCallRegisters& registers) {
  const WORD own = program_segment();
  if (registers.ds == 0) registers.ds = own;
  if (registers.es == 0) registers.es = own;
  dos_system_call(&registers, static_cast<BYTE>(vector));
}
