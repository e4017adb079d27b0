#pragma once
// What one real-mode instruction is, as far as the harness must know before it runs: whether a
// 386 has it, and whether it changes the flow the harness follows (iret, hlt, sti, a load of
// SS, a jump to itself).
#include <array>
#include <cstddef>
#include <cstdint>

namespace dosrun {

enum class Flow : std::uint8_t {
  plain,
  iret,        // iret (16 or 32 bits)
  hlt,         // the CPU waits for an interrupt
  sti,         // interrupts are taken only after the next instruction
  stack_load,  // mov ss / pop ss: the same, so that SP can follow
  self_jump,   // jmp $: the CPU spins until an interrupt
};

struct Instruction {
  Flow flow = Flow::plain;
  std::size_t prefixes = 0;          // bytes before the opcode
  const char* not_on_386 = nullptr;  // the instruction's name when a 386 lacks it
  bool empty_memory = false;         // 00 00: what the CPU finds where there is no code
};

// Decodes the instruction at `code`, of which `available` bytes can be read.
Instruction look_at(const std::uint8_t* code, std::size_t available);

// The bytes an instruction starts with in which look_at can find anything but a plain
// instruction that a 386 has: prefixes, 0F, the flows above, the coprocessor's, 00.
extern const std::array<bool, 256> first_bytes_worth_a_look;

// Most instructions are not worth a look: the code hook looks no further at them.
inline bool worth_a_look(std::uint8_t first_byte) { return first_bytes_worth_a_look[first_byte]; }

}  // namespace dosrun
