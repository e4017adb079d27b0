#pragma once
// Which inner loops the chip runs: AVX2 versions, eight frames at a time, where the processor
// has it, and the plain ones otherwise. Both give the same samples bit for bit; a test forces
// the plain ones on a machine with AVX2 to show it.
#include <cstdint>

namespace emu {

enum class KernelSet : std::uint8_t { plain, avx2 };

namespace kernel_set_detail {
extern bool avx2_in_use;
}

// Whether the AVX2 loops are in use (read on every call of a loop, so kept in line).
inline bool avx2_kernels() { return kernel_set_detail::avx2_in_use; }

// The loops to use from now on, for every chip; AVX2 only where the processor has it. Returns
// the set in use before. (Tests and benchmarks; a chip uses the best set by itself.)
KernelSet use_kernels(KernelSet set);

// A loop written once and compiled twice, for AVX2 and for the plain processor:
// Kernel<loop>::run calls the version of the set in use. `loop` is inlined into both (mark it
// always_inline), and the compiler widens each as far as its processor allows.
template <auto Loop>
struct Kernel;
template <typename Result, typename... Params, Result (*Loop)(Params...)>
struct Kernel<Loop> {
  [[gnu::target("avx2"), gnu::noinline]] static Result avx2(Params... params) { return Loop(params...); }
  [[gnu::noinline]] static Result plain(Params... params) { return Loop(params...); }
  static Result run(Params... params) { return avx2_kernels() ? avx2(params...) : plain(params...); }
};

}  // namespace emu
