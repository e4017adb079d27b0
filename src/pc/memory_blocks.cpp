// Memory blocks from the host's heap, with a switch for tests that refuses one chosen request.
#include "platform/memory_blocks.h"

#include <atomic>
#include <cstdlib>

#include "pc/memory_blocks_testing.h"

namespace {

// Requests still granted before the refused one; negative: no refusal pending.
std::atomic<int> grants_before_refusal{-1};

// True when this request is the one a test asked to refuse.
bool refuse_this_request() {
  int left = grants_before_refusal.load();
  while (left >= 0) {
    const int next = left == 0 ? -1 : left - 1;
    if (grants_before_refusal.compare_exchange_weak(left, next)) return left == 0;
  }
  return false;
}

}  // namespace

void memory_fail_after(int successes) { grants_before_refusal.store(successes < 0 ? -1 : successes); }

void* memory_obtain(DWORD bytes, bool zero_filled) {
  if (bytes == 0) return nullptr;  // refused before it counts as a request
  if (refuse_this_request()) return nullptr;
  return zero_filled ? std::calloc(bytes, 1) : std::malloc(bytes);
}

void memory_release(void* block) { std::free(block); }
