#!/usr/bin/env bash
# The build's check for instructions a 386 lacks (scripts/check-386-code.sh): it passes on the
# QUENDA.COM images, passes on a tiny object of 386 instructions, and fails, naming the
# instruction, on a tiny object holding any one instruction a 386 lacks. Skipped (77) without
# binutils. Usage: dos_opcode_check.sh BUILD_DIR
set -u
build=${1:?usage: dos_opcode_check.sh BUILD_DIR}
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/e2e_common.bash"
command -v as >/dev/null && command -v objdump >/dev/null || skip "no binutils (as, objdump)"
check=$here/../scripts/check-386-code.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# tiny_object NAME INSTRUCTION...: an object whose 16-bit .text holds them.
tiny_object() {
  local name=$1
  shift
  { echo '.code16'; echo '.text'; printf '%s\n' "$@"; } >"$work/$name.s"
  as --32 "$work/$name.s" -o "$work/$name.o"
}

for image in "$build/dos/quenda-dos.elf" "$build/dos-checked/quenda-dos.elf"; do
  if [ ! -f "$image" ]; then
    skip --go-on "$image is not built (no -m16 compiler): the check of the images is left out"
    continue
  fi
  if bash "$check" "$image" >"$work/out" 2>&1; then
    echo "ok: $image has no instruction a 386 lacks"
  else
    fail "$image: $(cat "$work/out")"
  fi
done

# What a 386 has, 32-bit forms and prefixes included: passes.
tiny_object clean 'movl %eax, %ebx' 'movzbl (%bx), %eax' 'shldl $4, %eax, %edx' 'btl $3, %eax' \
  'setc %al' 'lock incl (%bx)' 'rep stosb' 'imull %ecx, %eax' 'pushfl' 'iretw' 'nop' 'lfs (%bx), %ax'
if bash "$check" "$work/clean.o" >"$work/out" 2>&1; then
  echo "ok: 386 instructions pass"
else
  fail "386 instructions refused: $(cat "$work/out")"
fi

# INSTRUCTION|WHAT THE CHECK NAMES
refused=(
  'bswap %ecx|bswap'
  'lock cmpxchg %ecx, (%bx)|cmpxchg'
  'cmpxchg8b (%bx)|cmpxchg8b'
  'xadd %eax, %ebx|xadd'
  'invd|invd'
  'wbinvd|wbinvd'
  'invlpg (%bx)|invlpg'
  'cpuid|cpuid'
  'rdtsc|rdtsc'
  'rdmsr|rdmsr'
  'wrmsr|wrmsr'
  'cmovel %eax, %ebx|cmove'
  'fcmovb %st(1), %st|fcmovb'
  'fcomi %st(1), %st|fcomi'
  'ud2|ud2'
  'sysenter|sysenter'
  'movbe (%bx), %eax|movbe'
  'popcnt %eax, %ebx|popcnt'
  'movd %eax, %mm0|%mm0'
  'paddb %xmm1, %xmm0|%xmm1'
  'nopw 0(%bx)|nopw'
  'fld1|fld1'
)
for entry in "${refused[@]}"; do
  instruction=${entry%%|*}
  named=${entry#*|}
  tiny_object refused "nop" "$instruction" "nop"
  bash "$check" "$work/refused.o" >"$work/out" 2>&1
  status=$?
  if [ "$status" != 1 ] || ! grep -q -- "refused.o: 1 in .*$named" "$work/out"; then
    fail "$instruction: status $status, $(cat "$work/out")"
  else
    echo "ok: $instruction is refused"
  fi
done
finish_tests
