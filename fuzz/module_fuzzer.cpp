// libFuzzer target: one input is one module file, taken through the program's whole path on
// the emulated machine: header, pattern storage and patterns, sample upload into the chip's
// sound memory, the status screen, the player's start, a few hundred ticks with the chip
// rendering after each, the control loop with keys chosen by the input's last bytes, more
// ticks, the player's stop and the release of the pattern storage.
//
// The machine is built, and the card detected and initialised, once; every run starts from
// the program's records as they are before a module is loaded.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/module_run.h"

namespace {

constexpr std::size_t largest_input = 256 * 1024;
constexpr std::size_t key_bytes = 16;

int input_descriptor = -1;
char input_path[64];
test::ModuleRunner* runner = nullptr;  // lives for the whole process

// Sound memory of the card: QUENDA_FUZZ_DRAM_KB, else 256 KB, the least that the card's sizing
// finds, so that both placed and left-out samples are reached while an upload stays short.
// 0 leaves every sample out: much faster runs that explore the patterns and the player.
std::uint32_t sound_memory_kb() {
  const char* text = std::getenv("QUENDA_FUZZ_DRAM_KB");
  return text != nullptr ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)) : 256;
}

bool prepare_machine() {
  runner = new test::ModuleRunner(sound_memory_kb());
  return runner->ready();
}

bool write_input(const std::uint8_t* data, std::size_t size) {
  if (::ftruncate(input_descriptor, 0) != 0) return false;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t wrote = ::pwrite(input_descriptor, data + done, size - done, static_cast<off_t>(done));
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  input_descriptor = ::memfd_create("quenda-module", MFD_CLOEXEC);
  if (input_descriptor < 0) {
    std::perror("memfd_create");
    std::abort();
  }
  std::snprintf(input_path, sizeof input_path, "/proc/self/fd/%d", input_descriptor);
  if (!prepare_machine()) {
    std::fprintf(stderr, "module_fuzzer: the emulated card did not initialise\n");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > largest_input) return -1;  // not added to the corpus
  if (!write_input(data, size)) std::abort();
  // The input's last bytes also choose the keys pressed once the song has played a while.
  const std::size_t keys = size < key_bytes ? size : key_bytes;
  runner->run(input_path, 300, 2, data + size - keys, keys);
  return 0;
}
