#!/usr/bin/env bash
# quenda-dos-run as strict as a real machine, shown with small DOS programs assembled here: a
# write outside the program's memory (past its block onto the next memory control block, into
# the vector table, by a stack left above a shrunk block, by DOS reading a file into memory the
# program does not hold) and an instruction a 386 lacks end a --strict run with status 3 and one
# line naming the address and the instruction; so does a BIOS or DOS call inside the program's
# IRQ 0 entry, and a vector left on the memory DOS takes back. What a real machine allows passes:
# the program's own block and far blocks, video memory, the 386's own instructions, an IRQ 0
# entry that chains to the BIOS (whose routine calls int 1Ch). Without --strict, DOS's own
# failure: error 7 for a destroyed chain, "Memory allocation error" at the end. Also the BIOS's
# tick count and midnight flag, DOS's file pointer moved back from the end, --memory, and the
# limits on a program that never starts the player. Skipped (77) without quenda-dos-run or the
# assembler. Usage: dos_strict.sh BUILD_DIR
set -u
build=${1:?usage: dos_strict.sh BUILD_DIR}
dosrun=$build/tools/quenda-dos-run
source "$(dirname "$0")/e2e_common.bash"
[ -x "$dosrun" ] || skip "quenda-dos-run not built (no libunicorn-dev)"
command -v as >/dev/null && command -v ld >/dev/null || skip "no assembler (binutils)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# image NAME: the .COM NAME.COM from the 16-bit assembly on stdin (entry at 0100h).
image() {
  { echo '.code16'; echo '.globl _start'; echo '_start:'; cat; } >"$1.s"
  as --32 "$1.s" -o "$1.o" && ld -m elf_i386 -Ttext=0x100 --oformat binary -e _start -o "$1.COM" "$1.o" ||
    fail "$1: does not assemble"
}
exit_with_al='mov $0x4C, %ah; int $0x21'

# Keeps 64 KB, takes one paragraph, writes the byte after it (the next block's control
# block), asks for another: DOS's error code as a digit, then the end.
image PAST <<ASM
  mov \$0x4A00, %ax; mov \$0x1000, %bx; int \$0x21
  mov \$0x4800, %ax; mov \$1, %bx; int \$0x21
  mov %ax, %es; movb \$0x55, %es:16
  mov \$0x4800, %ax; mov \$1, %bx; int \$0x21
  add \$'0', %al; mov %al, digit
  mov \$0x4000, %ax; mov \$1, %bx; mov \$1, %cx; mov \$digit, %dx; int \$0x21
  mov \$0, %al; $exit_with_al
digit: .byte 0
ASM
# Sets vector 60h by hand instead of through DOS.
image VECTOR <<ASM
  xor %ax, %ax; mov %ax, %es; movw \$0x1234, %es:0x180
  mov \$0, %al; $exit_with_al
ASM
# Shrinks its block to 4 KB and pushes on the stack DOS gave it, at the segment's top.
image STACK <<ASM
  mov \$0x4A00, %ax; mov \$0x100, %bx; int \$0x21
  push %ax
  mov \$0, %al; $exit_with_al
ASM
# Shrinks its block to 64 KB and has DOS read a file into the free memory after it.
image READ <<ASM
  mov \$0x4A00, %ax; mov \$0x1000, %bx; int \$0x21
  mov \$0x3D00, %ax; mov \$name, %dx; int \$0x21
  mov %ax, %bx; mov %ds, %ax; add \$0x2000, %ax; mov %ax, %ds
  mov \$0x3F00, %ax; mov \$16, %cx; xor %dx, %dx; int \$0x21
  mov \$0, %al; $exit_with_al
name: .asciz "DATA.BIN"
ASM
printf 'sixteen bytes...' >data.bin
# Opens that file, moves 4 bytes back from its end (a signed distance in CX:DX) and reads a
# byte there: the status is the byte ('s', 115).
image SEEK <<ASM
  mov \$0x3D00, %ax; mov \$name, %dx; int \$0x21
  mov %ax, %bx
  mov \$0x4202, %ax; mov \$0xFFFF, %cx; mov \$0xFFFC, %dx; int \$0x21
  mov \$0x3F00, %ax; mov \$1, %cx; mov \$byte, %dx; int \$0x21
  mov byte, %al; $exit_with_al
name: .asciz "DATA.BIN"
byte: .byte 0
ASM
# Writes what is its own: its prefix, its image, a far block it holds, video memory, its stack.
image OWN <<ASM
  movb \$1, 0x5C
  movb \$2, data
  mov \$0x4A00, %ax; mov \$0x1000, %bx; int \$0x21
  mov \$0x4800, %ax; mov \$0x100, %bx; int \$0x21
  mov %ax, %es; movw \$0x1234, %es:0; movw \$0x5678, %es:0xFFE
  mov \$0xB800, %ax; mov %ax, %es; movw \$0x1F41, %es:0
  push %ax; pop %ax
  mov \$0, %al; $exit_with_al
data: .byte 0
ASM
# bswap eax, as a 486 has it.
image BSWAP <<ASM
  .byte 0x66, 0x0F, 0xC8
  mov \$0, %al; $exit_with_al
ASM
# lock cmpxchg [bx], cx on its own data.
image CMPXCHG <<ASM
  mov \$data, %bx
  .byte 0xF0, 0x0F, 0xB1, 0x0F
  mov \$0, %al; $exit_with_al
data: .word 0
ASM
# The 386's own instructions beyond the 286's.
image I386 <<ASM
  movzbl %al, %eax; movsbw %cl, %ax; bsf %cx, %ax; bt %cx, %ax; btsw \$3, %ax
  shld \$4, %ecx, %eax; shrd %cl, %ecx, %eax; setnz %al; imul %cx, %ax
  push %fs; pop %fs; pushal; popal; lfs ptr, %si
  mov %cr0, %eax
  jz 1f
1:
  mov \$0, %al; $exit_with_al
ptr: .word 0, 0
ASM

# An IRQ 0 entry of its own for one system tick (hlt waits for it), then the BIOS's routine
# back on the vector. ENTRY is the entry's body, before its own end of interrupt.
irq_image() {  # NAME ENTRY [MAIN]
  image "$1" <<ASM
  mov \$0x3508, %ax; int \$0x21; mov %bx, old; mov %es, old+2
  mov \$0x2508, %ax; mov \$entry, %dx; int \$0x21
  sti
  ${3:-hlt}
  push %ds; lds old, %dx; mov \$0x2508, %ax; int \$0x21; pop %ds
  mov \$0, %al; $exit_with_al
entry:
  push %ax; push %bx; push %cx; push %dx
  $2
  mov \$0x20, %al; out %al, \$0x20
  pop %dx; pop %cx; pop %bx; pop %ax
  iret
old: .word 0, 0
ASM
}
irq_image INT10 'mov $0x0300, %ax; xor %bx, %bx; int $0x10'
irq_image INT21 'mov $0x3000, %ax; int $0x21' 'int $0x08'
irq_image PLAINIRQ 'inc %ax'
# Five ticks through an entry that chains to the BIOS's routine, whose int 1Ch reaches a
# handler of the program's: the status is what the handler counted.
image CHAIN <<ASM
  mov \$0x3508, %ax; int \$0x21; mov %bx, old; mov %es, old+2
  mov \$0x351C, %ax; int \$0x21; mov %bx, old1c; mov %es, old1c+2
  mov \$0x2508, %ax; mov \$entry, %dx; int \$0x21
  mov \$0x251C, %ax; mov \$user, %dx; int \$0x21
  sti
  hlt; hlt; hlt; hlt; hlt
  push %ds; lds old, %dx; mov \$0x2508, %ax; int \$0x21; pop %ds
  push %ds; lds old1c, %dx; mov \$0x251C, %ax; int \$0x21; pop %ds
  mov count, %al; $exit_with_al
entry:
  pushf; lcallw *%cs:old
  iret
user:
  incb %cs:count
  iret
old: .word 0, 0
old1c: .word 0, 0
count: .byte 0
ASM
# The tick count a tick before midnight: the BIOS's routine starts the day again and raises the
# flag; the status is the flag times 16 plus the count's low byte.
image MIDNIGHT <<ASM
  xor %ax, %ax; mov %ax, %es
  cli; movw \$0x00AF, %es:0x46C; movw \$0x0018, %es:0x46E; sti
  hlt
  mov %es:0x470, %al; shl \$4, %al; add %es:0x46C, %al
  $exit_with_al
ASM
# Leaves vector 1Ch on its own code as it ends.
image LEFT <<ASM
  mov \$0x251C, %ax; mov \$user, %dx; int \$0x21
  mov \$0, %al; $exit_with_al
user: iret
ASM
# The most its block can be: the status is that in KB (of 256).
image MOST <<ASM
  mov \$0x4A00, %ax; mov \$0xFFFF, %bx; int \$0x21
  mov %bx, %ax; shr \$6, %ax
  $exit_with_al
ASM
image IDLE <<ASM
  sti
1: hlt
  jmp 1b
ASM
image BUSY <<ASM
1: inc %ax
  jmp 1b
ASM
image POLL <<ASM
  mov \$0x40, %dx
1: in %dx, %ax
  jmp 1b
ASM
head -c 2000 /dev/zero >>IDLE.COM  # a 2 KB image

# NAME|OPTIONS|STATUS|STDOUT (exact, empty: anything)|STDERR (a regular expression; empty: none)
write_outside='^quenda-dos-run: a write outside the program.s memory: '
cases=(
  "PAST|--strict|3||${write_outside}1 bytes at linear 1C020 \(1C02:0000\), the memory control block of the block at 1C03, by the instruction at 0C00:0112 \(26 c6 06 10 00 55\)$"
  "PAST||3|7|^quenda-dos-run: DOS halts as the program ends: \"Memory allocation error\", \"Cannot load COMMAND, system halted\" \(the memory control block at 1C02:0000 is destroyed\)$"
  "VECTOR|--strict|3||${write_outside}2 bytes at linear 00180 \(0018:0000\), the interrupt vector table, by the instruction at 0C00:0104 \(26 c7 06 80 01 34 12\)$"
  "VECTOR||0||"
  "STACK|--strict|3||${write_outside}2 bytes at linear 1BFFC \(1BFF:000C\), free memory, by the instruction at 0C00:0108 \(50\)$"
  "STACK||0||"
  "READ|--strict|3||${write_outside}16 bytes at linear 2C000 \(2C00:0000\), free memory, by DOS.s file read \(int 21h 3Fh\) for the instruction at 0C00:0121 \(cd 21\)$"
  "READ||0||"
  "OWN|--strict|0||"
  "SEEK|--strict|115||"
  "BSWAP|--strict|3||^quenda-dos-run: an instruction a 386 lacks: bswap at 0C00:0100 \(66 0f c8\)$"
  "BSWAP||0||"
  "CMPXCHG|--strict|3||^quenda-dos-run: an instruction a 386 lacks: cmpxchg at 0C00:0103 \(f0 0f b1 0f\)$"
  "I386|--strict|0||"
  "INT10|--strict|3||^quenda-dos-run: int 10h \(AH=03h\) at 0C00:[0-9A-F]{4} \(cd 10\) while the program.s IRQ 0 entry runs: the BIOS and DOS are not re-entrant$"
  "INT10||0||"
  "INT21|--strict|3||^quenda-dos-run: int 21h \(AH=30h\) at 0C00:[0-9A-F]{4} \(cd 21\) while the program.s IRQ 0 entry runs"
  "PLAINIRQ|--strict|0||"
  "CHAIN|--strict|5||"
  "MIDNIGHT||16||"
  "MIDNIGHT|--strict|3||${write_outside}2 bytes at linear 0046C \(0046:000C\), the BIOS data area"
  "LEFT|--strict|3||^quenda-dos-run: the program ends with vector 1Ch on 0C00:010E, in the memory DOS takes back$"
  "LEFT||0||"
  "MOST|--memory 100|100||"
  "MOST|--memory 250|250||"
  "MOST||80||"
  "IDLE|--memory 2|3||^quenda-dos-run: DOS: \"Program too big to fit in memory\" \(2 KB free\)$"
  "IDLE|--seconds 1|3||^quenda-dos-run: the player did not start within 60 s \(of machine time, or of a 386DX-33.s instructions\)$"
  "BUSY||3||^quenda-dos-run: the program ran 70000000 instructions \(10 s of a 386DX-33\) without a port transfer, an interrupt or a DOS or BIOS call; at 0C00:010[01] "
  "POLL||3||^quenda-dos-run: the player did not start within 60 s"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name options status expected_out expected_err <<<"$row"
  read -ra option_words <<<"$options"
  timeout -k 2 60 "$dosrun" "${option_words[@]}" "$name.COM" >out.txt 2>err.txt
  got=$?
  label="$name ${options:-(plain)}"
  if [ "$got" != "$status" ]; then
    fail "$label: exit $got, expected $status: $(head -c 300 err.txt)"
  elif [ -n "$expected_out" ] && [ "$(cat out.txt)" != "$expected_out" ]; then
    fail "$label: wrote \"$(head -c 100 out.txt)\", expected \"$expected_out\""
  elif [ -z "$expected_err" ] && [ -s err.txt ]; then
    fail "$label: said $(head -c 300 err.txt)"
  elif [ -n "$expected_err" ] && { [ "$(grep -c '' err.txt)" != 1 ] || ! grep -Eq "$expected_err" err.txt; }; then
    fail "$label: said $(head -c 400 err.txt)"
  else
    echo "ok: $label: status $got${expected_err:+, $(head -c 120 err.txt)}"
  fi
done
finish_tests
