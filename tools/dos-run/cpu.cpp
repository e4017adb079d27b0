/*
 * Allocates the PC's memory, opens a 16-bit x86 unicorn engine over it, and gives access to the
 * engine's registers. Cpu::open acquires the memory, then the engine, then the mapping, and a
 * failure releases what was acquired before it. The mapping runs under map_guarded, which shares
 * two globals with an exit handler, so that an exit unicorn makes there still ends with a readable
 * message.
 */
#include "cpu.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unicorn/unicorn.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace dosrun {
namespace {

// unicorn allocates its translation buffer when the first memory is mapped, and exits the
// process when it cannot; its own line is kept off stderr meanwhile, and this says why instead.
volatile sig_atomic_t mapping_first_memory = 0;
int saved_stderr = -1;

// Once registered it runs at normal exit too, so it does nothing unless the mapping is under way;
// _exit then sets status 3 and skips the remaining handlers.
void exit_while_mapping() {
  if (mapping_first_memory == 0) return;
  if (saved_stderr >= 0) dup2(saved_stderr, STDERR_FILENO);
  constexpr char text[] =
      "quenda-dos-run: the CPU emulator (unicorn) cannot allocate its translation buffer: not enough memory (it "
      "takes about 1 GB of address space: see ulimit -v)\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text, sizeof text - 1);
  _exit(3);
}

bool map_guarded(uc_engine* uc, std::uint8_t* memory) {
  static const bool registered = std::atexit(&exit_while_mapping) == 0;
  saved_stderr = dup(STDERR_FILENO);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  // Stderr is silenced only when the handler can restore it and speak instead; otherwise unicorn's
  // own line stays visible.
  if (registered && saved_stderr >= 0 && null >= 0) dup2(null, STDERR_FILENO);
  mapping_first_memory = 1;
  const uc_err err = uc_mem_map_ptr(uc, 0, memory_bytes, UC_PROT_ALL, memory);
  mapping_first_memory = 0;
  if (saved_stderr >= 0) {
    dup2(saved_stderr, STDERR_FILENO);
    close(saved_stderr);
    saved_stderr = -1;
  }
  if (null >= 0) close(null);
  return err == UC_ERR_OK;
}

}  // namespace

std::unique_ptr<Cpu> Cpu::open(std::string& error) {
  void* memory = mmap(nullptr, memory_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    error = "cannot allocate the PC's memory";
    return nullptr;
  }
  uc_engine* uc = nullptr;
  if (const uc_err err = uc_open(UC_ARCH_X86, UC_MODE_16, &uc); err != UC_ERR_OK) {
    munmap(memory, memory_bytes);
    error = std::string("cannot open the CPU emulator: ") + uc_strerror(err);
    return nullptr;
  }
  if (!map_guarded(uc, static_cast<std::uint8_t*>(memory))) {
    uc_close(uc);
    munmap(memory, memory_bytes);
    error = "the CPU emulator cannot map the PC's memory";
    return nullptr;
  }
  return std::unique_ptr<Cpu>(new Cpu(uc, static_cast<std::uint8_t*>(memory)));
}

Cpu::~Cpu() {
  // The engine still maps this memory, so it closes first.
  uc_close(uc_);
  munmap(memory_, memory_bytes);
}

std::uint32_t Cpu::reg(int id) const {
  std::uint32_t value = 0;
  uc_reg_read(uc_, id, &value);
  if (id == UC_X86_REG_CS || id == UC_X86_REG_DS || id == UC_X86_REG_ES || id == UC_X86_REG_FS || id == UC_X86_REG_GS ||
      id == UC_X86_REG_SS)
    value &= 0xFFFF;
  return value;
}

void Cpu::set_reg(int id, std::uint32_t value) { uc_reg_write(uc_, id, &value); }

// With EAX at 12345678h, a value of ABCDh gives 1234ABCDh.
void Cpu::set_reg16(int id, std::uint32_t value) { set_reg(id, (reg(id) & 0xFFFF0000) | (value & 0xFFFF)); }

void Cpu::forget_code(std::uint32_t from, std::uint32_t to) {
  // An empty range is skipped, as after a file read that got no bytes.
  if (to > from) uc_ctl_remove_cache(uc_, from, to);
}

}  // namespace dosrun
