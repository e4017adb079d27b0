#include "instruction_check.h"

#include <algorithm>
#include <array>

namespace dosrun {
namespace {

// Segment overrides, operand and address size, lock, the repeats.
constexpr std::uint8_t prefix_bytes[] = {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65, 0x66, 0x67, 0xF0, 0xF2, 0xF3};

bool is_prefix(std::uint8_t byte) {
  return std::find(std::begin(prefix_bytes), std::end(prefix_bytes), byte) != std::end(prefix_bytes);
}

constexpr const char* mmx_or_sse = "an MMX or SSE instruction";
constexpr const char* hint = "a prefetch or hint (nop) instruction";
constexpr const char* by_modrm = "";  // decided by the byte after the opcode

// The two-byte opcodes 0F xx, from the processors' opcode maps: what a 386 lacks among them
// (null: the 386's own, and the protected-mode ones the CPU refuses in real mode by itself).
struct Span {
  int first;
  int last;
  const char* name;
};
constexpr Span two_byte_spans[] = {
    {0x00, 0x00, nullptr},  // sldt, str, lldt, ltr, verr, verw
    {0x01, 0x01, by_modrm},
    {0x02, 0x03, nullptr},  // lar, lsl
    {0x05, 0x05, "syscall"},
    {0x06, 0x06, nullptr},  // clts
    {0x07, 0x07, "sysret"},
    {0x08, 0x08, "invd"},
    {0x09, 0x09, "wbinvd"},
    {0x0B, 0x0B, "ud2"},
    {0x0D, 0x0D, hint},
    {0x0E, 0x0F, "3DNow!"},
    {0x10, 0x17, mmx_or_sse},
    {0x18, 0x1F, hint},
    {0x20, 0x24, nullptr},  // mov to and from the control, debug and test registers
    {0x26, 0x26, nullptr},
    {0x28, 0x2F, mmx_or_sse},
    {0x30, 0x30, "wrmsr"},
    {0x31, 0x31, "rdtsc"},
    {0x32, 0x32, "rdmsr"},
    {0x33, 0x33, "rdpmc"},
    {0x34, 0x34, "sysenter"},
    {0x35, 0x35, "sysexit"},
    {0x38, 0x38, by_modrm},
    {0x3A, 0x3A, mmx_or_sse},
    {0x40, 0x4F, "cmov"},
    {0x50, 0x7F, mmx_or_sse},
    {0x80, 0xA1, nullptr},  // jcc near, setcc, push and pop fs
    {0xA2, 0xA2, "cpuid"},
    {0xA3, 0xA5, nullptr},  // bt, shld
    {0xA6, 0xA7, "0f a6/a7 (cmpxchg of early 486s)"},
    {0xA8, 0xA9, nullptr},  // push and pop gs
    {0xAA, 0xAA, "rsm"},
    {0xAB, 0xAD, nullptr},  // bts, shrd
    {0xAE, 0xAE, "fxsave, a fence or another later instruction"},
    {0xAF, 0xAF, nullptr},  // imul
    {0xB0, 0xB1, "cmpxchg"},
    {0xB2, 0xB7, nullptr},  // lss, btr, lfs, lgs, movzx
    {0xB8, 0xB8, by_modrm},
    {0xB9, 0xB9, "ud1"},
    {0xBA, 0xBA, by_modrm},
    {0xBB, 0xBB, nullptr},  // btc
    {0xBC, 0xBD, by_modrm},
    {0xBE, 0xBF, nullptr},  // movsx
    {0xC0, 0xC1, "xadd"},
    {0xC2, 0xC6, mmx_or_sse},
    {0xC7, 0xC7, by_modrm},
    {0xC8, 0xCF, "bswap"},
    {0xD0, 0xFF, mmx_or_sse},
};

constexpr std::array<const char*, 256> two_byte_table = [] {
  std::array<const char*, 256> table{};
  table.fill("a two-byte opcode no 386 has");
  for (const Span& span : two_byte_spans)
    for (int op = span.first; op <= span.last; ++op) table[static_cast<std::size_t>(op)] = span.name;
  return table;
}();

// The two-byte opcodes that the byte after decides; `repeat`: an F3 prefix came first.
const char* two_byte_by_modrm(std::uint8_t op, std::uint8_t modrm, bool repeat) {
  const int reg = (modrm >> 3) & 7;
  const bool memory_form = (modrm >> 6) != 3;
  switch (op) {
    case 0x01:  // sgdt, sidt, lgdt, lidt, smsw, lmsw; invlpg and the register forms came later
      if (memory_form) return reg == 7 ? "invlpg" : reg == 5 ? "0f 01 /5" : nullptr;
      return reg == 4 || reg == 6 ? nullptr : "0f 01 (a later processor's system instruction)";
    case 0x38: return modrm == 0xF0 || modrm == 0xF1 ? "movbe" : mmx_or_sse;
    case 0xB8: return repeat ? "popcnt" : "jmpe";
    case 0xBA: return reg < 4 ? "0f ba /0-3" : nullptr;  // bt, bts, btr, btc with an immediate
    case 0xBC: return repeat ? "tzcnt" : nullptr;        // bsf
    case 0xBD: return repeat ? "lzcnt" : nullptr;        // bsr
    case 0xC7: return reg == 1 && memory_form ? "cmpxchg8b" : "0f c7 (rdrand and other later instructions)";
    default: return nullptr;
  }
}

// The coprocessor's instructions: most 386 machines have no 387, and the Pentium Pro's
// fcmov and fcomi (with fucomi and the popping forms) and SSE3's fisttp no 387 has either.
const char* x87_not_on_386(std::uint8_t op, std::uint8_t modrm) {
  const bool register_form = (modrm >> 6) == 3;
  const int reg = (modrm >> 3) & 7;
  if (register_form && (op == 0xDA || op == 0xDB) && modrm <= 0xDF) return "fcmov";
  if (register_form && (op == 0xDB || op == 0xDF) && modrm >= 0xE8 && modrm <= 0xF7) return "fcomi";
  if (!register_form && (op == 0xDB || op == 0xDD || op == 0xDF) && reg == 1) return "fisttp";
  return "an x87 instruction (most 386 machines have no coprocessor)";
}

}  // namespace

constexpr std::array<bool, 256> first_bytes_worth_a_look = [] {
  std::array<bool, 256> table{};
  for (const std::uint8_t prefix : prefix_bytes) table[prefix] = true;
  for (const int op : {0x00, 0x0F, 0x17, 0x8E, 0xCF, 0xE9, 0xEB, 0xF4, 0xFB})
    table[static_cast<std::size_t>(op)] = true;
  for (int op = 0xD8; op <= 0xDF; ++op) table[static_cast<std::size_t>(op)] = true;
  return table;
}();

Instruction look_at(const std::uint8_t* code, std::size_t available) {
  Instruction result;
  std::size_t at = 0;
  bool repeat = false;
  while (at < available && at < 14 && is_prefix(code[at])) {
    repeat = repeat || code[at] == 0xF3;
    ++at;
  }
  result.prefixes = at;
  if (at >= available) return result;
  const bool any_prefix = at > 0;
  const std::uint8_t op = code[at];
  const bool has_next = at + 1 < available;
  const std::uint8_t next = has_next ? code[at + 1] : 0;
  switch (op) {
    case 0x0F:
      if (!has_next) break;
      result.not_on_386 = two_byte_table[next];
      if (result.not_on_386 == by_modrm)
        result.not_on_386 = at + 2 < available ? two_byte_by_modrm(next, code[at + 2], repeat) : nullptr;
      break;
    case 0x00: result.empty_memory = !any_prefix && has_next && next == 0x00; break;
    case 0xCF: result.flow = Flow::iret; break;
    case 0xF4: result.flow = Flow::hlt; break;
    case 0xFB: result.flow = Flow::sti; break;
    case 0x17: result.flow = Flow::stack_load; break;  // pop ss
    case 0x8E:
      if (has_next && ((next >> 3) & 7) == 2) result.flow = Flow::stack_load;  // mov ss, r/m16
      break;
    case 0xEB:
      if (!any_prefix && next == 0xFE) result.flow = Flow::self_jump;
      break;
    case 0xE9:
      if (!any_prefix && at + 2 < available && next == 0xFD && code[at + 2] == 0xFF) result.flow = Flow::self_jump;
      break;
    default:
      if (op >= 0xD8 && op <= 0xDF && has_next) result.not_on_386 = x87_not_on_386(op, next);
      break;
  }
  return result;
}

}  // namespace dosrun
