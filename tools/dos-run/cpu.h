#pragma once
// The PC's CPU, an x86 in real mode (unicorn), and the memory it addresses: the first megabyte
// and the high memory area. The memory is the harness's own, so the harness reads and writes it
// directly; the CPU's own writes go through it as well.
#include <cstdint>
#include <memory>
#include <string>

struct uc_struct;

namespace dosrun {

constexpr std::uint32_t memory_bytes = 0x110000;

constexpr std::uint32_t linear(std::uint16_t segment, std::uint32_t offset) {
  return (std::uint32_t{segment} << 4) + offset;
}

class Cpu {
 public:
  // Opens the emulator with all of its memory mapped; null, with the reason, when it cannot.
  // When unicorn cannot allocate its translation buffer (it takes about 1 GB of address space),
  // the process ends at once with its own message and status 3: unicorn itself exits there, so
  // open it before anything that must be cleaned up.
  static std::unique_ptr<Cpu> open(std::string& error);
  ~Cpu();
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

  uc_struct* engine() const { return uc_; }
  std::uint8_t* memory() { return memory_; }
  const std::uint8_t* memory() const { return memory_; }

  // The registers (unicorn's ids); segment registers read as their 16 bits.
  std::uint32_t reg(int id) const;
  void set_reg(int id, std::uint32_t value);
  void set_reg16(int id, std::uint32_t value);  // the low 16 bits only, the upper half kept

  std::uint8_t read8(std::uint32_t at) const { return memory_[at % memory_bytes]; }
  std::uint16_t read16(std::uint32_t at) const { return static_cast<std::uint16_t>(read8(at) | (read8(at + 1) << 8)); }
  void write8(std::uint32_t at, std::uint8_t value) { memory_[at % memory_bytes] = value; }
  void write16(std::uint32_t at, std::uint16_t value) {
    write8(at, static_cast<std::uint8_t>(value));
    write8(at + 1, static_cast<std::uint8_t>(value >> 8));
  }
  // The CPU forgets what it translated of [from, to): the harness wrote code there itself.
  void forget_code(std::uint32_t from, std::uint32_t to);

 private:
  Cpu(uc_struct* uc, std::uint8_t* memory) : uc_(uc), memory_(memory) {}

  uc_struct* uc_;
  std::uint8_t* memory_;
};

}  // namespace dosrun
