/*
 * Keeps one program-wide flag choosing the AVX2 or plain loops, set from the processor at start-up
 * and changed by use_kernels, which never turns AVX2 on without processor support.
 */
#include "emu8000/kernel_set.h"

namespace emu {

namespace {
bool processor_has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
}  // namespace

namespace kernel_set_detail {
bool avx2_in_use = processor_has_avx2();
}

KernelSet use_kernels(KernelSet set) {
  const KernelSet before = kernel_set_detail::avx2_in_use ? KernelSet::avx2 : KernelSet::plain;
  kernel_set_detail::avx2_in_use = set == KernelSet::avx2 && processor_has_avx2();
  return before;
}

}  // namespace emu
