/*
 * Feeds short machine-code sequences to the instruction decoder and checks what it reports. A
 * table pairs encodings with the name of what a 386 lacks, or with an empty string for
 * instructions it has; further tests cover control flow, empty memory and input cut short. The
 * one-byte filter worth_a_look is held to the decoder's answers, so that it passes the first byte
 * of whatever the decoder would name.
 */
#include "instruction_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Turns the decoder's null, meaning nothing is lacking, into an empty string, so that one
// comparison serves both kinds of table row.
std::string lacking(const Bytes& code) {
  const dosrun::Instruction instruction = dosrun::look_at(code.data(), code.size());
  return instruction.not_on_386 == nullptr ? "" : instruction.not_on_386;
}

struct Case {
  const char* what;
  Bytes code;
  const char* name;  // what a 386 lacks; "" for the 386's own
};

// Encodings worked out from the processors' opcode maps, past any prefixes.
const std::vector<Case> cases = {
    {"bswap ecx, as clang emits it", {0x66, 0x0F, 0xC9}, "bswap"},
    {"bswap eax", {0x0F, 0xC8}, "bswap"},
    {"lock cmpxchg [bx], cx", {0xF0, 0x0F, 0xB1, 0x0F}, "cmpxchg"},
    {"cmpxchg8b [bx]", {0x0F, 0xC7, 0x0F}, "cmpxchg8b"},
    {"xadd ax, cx", {0x0F, 0xC1, 0xC8}, "xadd"},
    {"invd", {0x0F, 0x08}, "invd"},
    {"wbinvd", {0x0F, 0x09}, "wbinvd"},
    {"invlpg [bx]", {0x0F, 0x01, 0x3F}, "invlpg"},
    {"cpuid", {0x0F, 0xA2}, "cpuid"},
    {"rdtsc", {0x0F, 0x31}, "rdtsc"},
    {"rdmsr", {0x0F, 0x32}, "rdmsr"},
    {"wrmsr", {0x0F, 0x30}, "wrmsr"},
    {"cmovz eax, ecx with a segment override", {0x2E, 0x66, 0x0F, 0x44, 0xC1}, "cmov"},
    {"fcmovb st, st(1)", {0xDA, 0xC1}, "fcmov"},
    {"fcomi st, st(1)", {0xDB, 0xF1}, "fcomi"},
    {"fucomip st, st(1)", {0xDF, 0xE9}, "fcomi"},
    {"ud2", {0x0F, 0x0B}, "ud2"},
    {"sysenter", {0x0F, 0x34}, "sysenter"},
    {"movbe eax, [bx]", {0x66, 0x0F, 0x38, 0xF0, 0x07}, "movbe"},
    {"popcnt ax, cx", {0xF3, 0x0F, 0xB8, 0xC1}, "popcnt"},
    {"movq mm0, mm1", {0x0F, 0x6F, 0xC1}, "an MMX or SSE instruction"},
    {"movaps xmm0, xmm1", {0x0F, 0x28, 0xC1}, "an MMX or SSE instruction"},
    {"pxor xmm0, xmm0", {0x66, 0x0F, 0xEF, 0xC0}, "an MMX or SSE instruction"},
    {"emms", {0x0F, 0x77}, "an MMX or SSE instruction"},
    {"nop dword [bx] (a long nop)", {0x0F, 0x1F, 0x07}, "a prefetch or hint (nop) instruction"},
    // The 386's own two-byte instructions, and others around them.
    {"movzx eax, byte [bx]", {0x66, 0x0F, 0xB6, 0x07}, ""},
    {"movsx ax, cl", {0x0F, 0xBE, 0xC1}, ""},
    {"jz near", {0x0F, 0x84, 0x00, 0x10}, ""},
    {"setnz al", {0x0F, 0x95, 0xC0}, ""},
    {"push fs", {0x0F, 0xA0}, ""},
    {"pop gs", {0x0F, 0xA9}, ""},
    {"bt ax, cx", {0x0F, 0xA3, 0xC8}, ""},
    {"bts ax, 3", {0x0F, 0xBA, 0xE8, 0x03}, ""},
    {"shld eax, ecx, 4", {0x66, 0x0F, 0xA4, 0xC8, 0x04}, ""},
    {"shrd eax, ecx, cl", {0x66, 0x0F, 0xAD, 0xC8}, ""},
    {"imul ax, cx", {0x0F, 0xAF, 0xC1}, ""},
    {"lfs si, [bx]", {0x0F, 0xB4, 0x37}, ""},
    {"bsf ax, cx", {0x0F, 0xBC, 0xC1}, ""},
    {"rep bsf: tzcnt on a later processor", {0xF3, 0x0F, 0xBC, 0xC1}, "tzcnt"},
    {"mov eax, cr0", {0x0F, 0x20, 0xC0}, ""},
    {"smsw ax", {0x0F, 0x01, 0xE0}, ""},
    {"lidt [bx]", {0x0F, 0x01, 0x1F}, ""},
    {"fld st(1): a 386 without a 387", {0xD9, 0xC1}, "an x87 instruction (most 386 machines have no coprocessor)"},
    {"fisttp word [bx]", {0xDF, 0x0F}, "fisttp"},
    {"rep stosb", {0xF3, 0xAA}, ""},
    {"pushad", {0x66, 0x60}, ""},
    {"int 21h", {0xCD, 0x21}, ""},
};

// Adding a row to the table is enough to test an encoding. The filter is checked only for rows
// with a name, and on the very first byte, which may be a prefix such as 0x66, 0xF0 or 0xF3 rather
// than the opcode.
TEST(InstructionCheck, NamesWhatA386Lacks) {
  for (const Case& c : cases) {
    EXPECT_EQ(lacking(c.code), c.name) << c.what;
    if (*c.name != '\0') {
      EXPECT_TRUE(dosrun::worth_a_look(c.code[0])) << c.what;
    }
  }
}

TEST(InstructionCheck, FindsTheFlowTheHarnessFollows) {
  const auto flow = [](const Bytes& code) { return dosrun::look_at(code.data(), code.size()).flow; };
  EXPECT_EQ(flow({0xCF}), dosrun::Flow::iret);
  EXPECT_EQ(flow({0x66, 0xCF}), dosrun::Flow::iret);
  EXPECT_EQ(flow({0xF4}), dosrun::Flow::hlt);
  EXPECT_EQ(flow({0xFB}), dosrun::Flow::sti);
  EXPECT_EQ(flow({0x17}), dosrun::Flow::stack_load);        // pop ss
  // The middle three bits of the second byte choose the segment register: 0xD0 holds 2, ss, and
  // 0xD8 holds 3, ds. Only a load of ss counts as a stack load.
  EXPECT_EQ(flow({0x8E, 0xD0}), dosrun::Flow::stack_load);  // mov ss, ax
  EXPECT_EQ(flow({0x8E, 0xD8}), dosrun::Flow::plain);       // mov ds, ax
  // A jump's displacement counts from the end of the instruction: 0xFE is -2 over two bytes, and
  // 0xFFFD is -3 over three, so both land on their own start. 0xFD in the two-byte form is -3, one
  // byte before it, and is plain.
  EXPECT_EQ(flow({0xEB, 0xFE}), dosrun::Flow::self_jump);
  EXPECT_EQ(flow({0xE9, 0xFD, 0xFF}), dosrun::Flow::self_jump);
  EXPECT_EQ(flow({0xEB, 0xFD}), dosrun::Flow::plain);
  // The filter sees one byte only, so it must accept 0x8E, 0xEB, 0xE9 and 0x00 even though the
  // bytes after them may make the instruction plain.
  for (const int first : {0xCF, 0xF4, 0xFB, 0x17, 0x8E, 0xEB, 0xE9, 0x00})
    EXPECT_TRUE(dosrun::worth_a_look(static_cast<std::uint8_t>(first))) << first;
  for (const int plain : {0x40, 0x89, 0xB8, 0xCD, 0xE8, 0xC3, 0x90})
    EXPECT_FALSE(dosrun::worth_a_look(static_cast<std::uint8_t>(plain))) << plain;
  EXPECT_TRUE(dosrun::look_at(Bytes{0x00, 0x00}.data(), 2).empty_memory);
  EXPECT_FALSE(dosrun::look_at(Bytes{0x00, 0x07}.data(), 2).empty_memory);
}

TEST(InstructionCheck, ReadsNoFurtherThanTheBytesThereAre) {
  EXPECT_EQ(lacking({0x66, 0x0F}), "");  // cut short: nothing to name
  // 0F 01 is shared by invlpg, smsw and lidt, and the third byte tells them apart; without it no
  // name may be given.
  EXPECT_EQ(lacking({0x0F, 0x01}), "");
  // Nothing but prefixes: both are counted, and the decoder stops at the given size without
  // finding an opcode.
  EXPECT_EQ(dosrun::look_at(Bytes{0x66, 0x66}.data(), 2).prefixes, 2U);
}

}  // namespace
