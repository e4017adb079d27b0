#!/usr/bin/env bash
# Fails when the code of a DOS image holds an instruction a 386 lacks. The compiler's -m16
# code is 386 code with size prefixes, but a compiler may still pick a later instruction (a
# byte swap, an atomic exchange, a conditional move) that a 386 meets as an invalid opcode.
# The ELF's .text is disassembled as 16-bit code (a flat .COM disassembled whole would show
# its data as instructions) and every instruction is checked against what came after the 386:
#   486: bswap, cmpxchg, xadd, invd, wbinvd, invlpg
#   Pentium: cpuid, rdtsc, rdmsr, wrmsr, rdpmc, rsm, cmpxchg8b
#   Pentium Pro and later: cmov*, fcmov*, fcomi*, fucomi*, ud2, sysenter, sysexit, the long
#     nop (nopw/nopl with an operand), syscall, sysret, rdtscp, movbe, popcnt, lzcnt, tzcnt,
#     endbr32/64, the cache and fence instructions, any MMX, SSE or AVX register
#   the coprocessor: any x87 instruction (most 386 machines have no 387)
#   bytes that decode as no instruction at all.
# Usage: check-386-code.sh [--objdump PROGRAM] FILE...   (an ELF image or an object)
set -euo pipefail
objdump=objdump
if [ "${1:-}" = "--objdump" ]; then
  objdump=$2
  shift 2
fi
if [ $# -eq 0 ]; then
  echo "usage: check-386-code.sh [--objdump PROGRAM] FILE..." >&2
  exit 2
fi
status=0
for file in "$@"; do
  listing=$("$objdump" -d -C -j .text -Mi8086 --no-show-raw-insn "$file") || {
    echo "check-386-code: cannot disassemble $file" >&2
    exit 2
  }
  awk -v file="$file" '
    function lacks(instruction,    words, n, i, word, mnemonic) {
      if (instruction ~ /\(bad\)/) return "no instruction"
      if (instruction ~ /%[xyz]?mm[0-9]/) return "an MMX, SSE or AVX register"
      n = split(instruction, words, /[ \t,]+/)
      mnemonic = ""
      for (i = 1; i <= n; i++) {
        word = words[i]
        if (word ~ /^(lock|rep|repz|repnz|repe|repne|data16|data32|addr16|addr32|[cdefgs]s)$/) continue
        mnemonic = word
        break
      }
      if (mnemonic ~ /^(bswap|cmpxchg|xadd|invd|wbinvd|invlpg)[bwlq]?$/) return "a 486 instruction"
      if (mnemonic ~ /^(cpuid|rdtsc|rdmsr|wrmsr|rdpmc|rsm|cmpxchg8b)$/) return "a Pentium instruction"
      if (mnemonic ~ /^(cmov|fcmov|fcomi|fucomi)/) return "a Pentium Pro instruction"
      if (mnemonic ~ /^(ud[012]|sysenter|sysexit|syscall|sysret|rdtscp|movbe|popcnt|lzcnt|tzcnt)[bwlq]?$/)
        return "an instruction of a later processor"
      if (mnemonic ~ /^(endbr32|endbr64|clflush|lfence|mfence|sfence|ldmxcsr|stmxcsr|movnti|emms|femms)$/)
        return "an instruction of a later processor"
      if (mnemonic ~ /^prefetch/) return "an instruction of a later processor"
      if (mnemonic ~ /^nop[wlq]$/ || (mnemonic == "nop" && n > i)) return "a long nop (Pentium Pro)"
      if (mnemonic ~ /^f/ || mnemonic == "wait") return "an x87 instruction"
      return ""
    }
    /^[0-9a-f]+ <.*>:$/ {
      function_name = $0
      sub(/^[0-9a-f]+ </, "", function_name)
      sub(/>:$/, "", function_name)
    }
    /^ *[0-9a-f]+:\t/ {
      address = $1
      sub(/:$/, "", address)
      sub(/^ *[0-9a-f]+:\t/, "")
      why = lacks($0)
      if (why != "") {
        printf "%s: %s in %s: %s (%s)\n", file, address, function_name, $0, why
        found = 1
      }
    }
    END { exit found ? 1 : 0 }
  ' <<<"$listing" || status=1
done
if [ "$status" -ne 0 ]; then
  echo "check-386-code: instructions a 386 lacks (above)" >&2
fi
exit "$status"
