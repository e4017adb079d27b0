#pragma once
// `--cpu 286`: the CPU answers the program's processor check as an 80286 in real mode does.
// A 286 cannot set FLAGS bits 12-15 there, so every FLAGS image that pushf pushes has them
// clear (a 386 keeps what popf put there, an 8086 has them set). And a 286 has no 32-bit
// operands or addresses and no FS or GS: an instruction with such a prefix ends the run, so a
// check that lets the program go on is caught at its first 386 instruction.
#include <cstdint>
#include <string>

struct uc_struct;

namespace dosrun {

class Cpu286 {
 public:
  // Before each instruction, at its linear address: a fault to end the run with, or "".
  std::string before_instruction(uc_struct* uc, std::uint64_t address, std::uint32_t size);

 private:
  bool flags_pushed_ = false;
  std::uint32_t pushed_at_ = 0;  // the linear address of the FLAGS image the last pushf pushed
};

}  // namespace dosrun
