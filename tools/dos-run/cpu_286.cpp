/*
 * Makes the emulated CPU pass for a 286, one instruction at a time. A pushf can be corrected only
 * after it has run, so one call notes where its FLAGS image will land and the next call edits it
 * there; calls must therefore come before each instruction, in order. A 386 prefix returns a fault
 * text instead.
 */
#include "cpu_286.h"

#include <unicorn/unicorn.h>

#include <cstdio>

#include "instruction_check.h"

namespace dosrun {
namespace {

constexpr std::uint16_t flags_386_bits = 0xF000;  // IOPL, NT and bit 15

std::uint32_t reg(uc_struct* uc, int id) {
  std::uint32_t value = 0;
  uc_reg_read(uc, id, &value);
  return value;
}

}  // namespace

std::string Cpu286::before_instruction(uc_struct* uc, std::uint64_t address, std::uint32_t size) {
  if (flags_pushed_) {  // the pushf before this instruction has run
    flags_pushed_ = false;
    std::uint8_t image[2] = {};
    uc_mem_read(uc, pushed_at_, image, 2);
    // Only the high byte holds these bits: F202h becomes 0202h.
    image[1] = static_cast<std::uint8_t>(image[1] & ~(flags_386_bits >> 8));
    uc_mem_write(uc, pushed_at_, image, 2);
  }
  std::uint8_t code[16] = {};
  if (size > sizeof code) size = sizeof code;
  uc_mem_read(uc, address, code, size);
  const Instruction instruction = look_at(code, size);
  for (std::size_t i = 0; i < instruction.prefixes; ++i) {
    const std::uint8_t byte = code[i];
    if (byte == 0x66 || byte == 0x67 || byte == 0x64 || byte == 0x65) {
      const std::uint32_t cs = reg(uc, UC_X86_REG_CS) & 0xFFFF;
      char text[96];
      std::snprintf(text, sizeof text, "a 286 has no %s (prefix %02Xh) at %04X:%04X",
                    byte >= 0x66 ? "32-bit operands or addresses" : "FS or GS", byte, cs,
                    static_cast<unsigned>((address - (cs << 4)) & 0xFFFF));
      return text;
    }
  }
  // A 66h prefix has already returned above, so this pushf pushes two bytes.
  if (instruction.prefixes < size && code[instruction.prefixes] == 0x9C) {  // pushf: to SS:SP - 2
    const std::uint32_t ss = reg(uc, UC_X86_REG_SS) & 0xFFFF;
    const std::uint32_t sp = reg(uc, UC_X86_REG_ESP) & 0xFFFF;
    // SP wraps within the segment: SS 2000h with SP 0 gives 2FFFEh.
    pushed_at_ = (ss << 4) + ((sp - 2) & 0xFFFF);
    flags_pushed_ = true;
  }
  return {};
}

}  // namespace dosrun
