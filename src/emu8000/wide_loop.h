#pragma once
// Marks a block loop that runs eight frames at a time where the processor has the wider
// registers (the same operations in the same order, so the same results). ThreadSanitizer
// builds take the one plain version: the clones' resolvers run before its runtime is up.
#if defined(__SANITIZE_THREAD__)
#define QUENDA_WIDE_LOOP
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUENDA_WIDE_LOOP
#endif
#endif
#ifndef QUENDA_WIDE_LOOP
#define QUENDA_WIDE_LOOP __attribute__((target_clones("avx2", "default")))
#endif
