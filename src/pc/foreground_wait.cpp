/*
 * Keeps one process-wide hook; setting it returns the old one so callers can restore it.
 */
#include "pc/foreground_wait.h"

namespace pc {
namespace {
WaitHook wait_hook = nullptr;
}

WaitHook set_wait_hook(WaitHook hook) {
  WaitHook previous = wait_hook;
  wait_hook = hook;
  return previous;
}

}  // namespace pc

void foreground_wait() {
  if (pc::wait_hook != nullptr) pc::wait_hook();
}
