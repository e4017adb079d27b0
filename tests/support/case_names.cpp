/*
 * Turns free text into an identifier-like test name in a single pass.
 */
#include "support/case_names.h"

namespace test {

std::string case_name(std::string_view words) {
  std::string name;
  bool gap = false;
  for (const char c : words) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!kept) {
      gap = true;
      continue;
    }
    // Waiting for the next kept character means a trailing gap never adds '_'.
    if (gap && !name.empty()) name += '_';
    gap = false;
    name += c;
  }
  return name.empty() ? "empty" : name;
}

}  // namespace test
