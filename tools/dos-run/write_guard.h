#pragma once
// The writes the program may make (--strict): its own blocks and video memory. The CPU tells
// the guard of a write only when it starts in or just before memory outside them (a memory hook
// for each such range, so writes inside cost nothing measurable); the guard then passes on the
// writes that reach outside.
#include <cstdint>
#include <vector>

#include "cpu.h"

namespace dosrun {

struct AddressRange {
  std::uint32_t begin;
  std::uint32_t end;  // the first address after it
};

class WriteGuard {
 public:
  using Refused = void (*)(void* owner, std::uint32_t at, std::uint32_t bytes);

  explicit WriteGuard(Cpu& cpu) : cpu_(cpu) {}
  ~WriteGuard();
  WriteGuard(const WriteGuard&) = delete;
  WriteGuard& operator=(const WriteGuard&) = delete;

  // From now on the CPU's writes outside `allowed` go to `refused`.
  void allow(std::vector<AddressRange> allowed, Refused refused, void* owner);
  bool active() const { return refused_ != nullptr; }
  bool allows(std::uint32_t at, std::uint32_t bytes) const;

 private:
  static void on_write(uc_struct* uc, int type, std::uint64_t address, int size, std::int64_t value, void* self);
  void remove_hooks();

  Cpu& cpu_;
  std::vector<AddressRange> allowed_;
  std::vector<std::size_t> hooks_;
  Refused refused_ = nullptr;
  void* owner_ = nullptr;
};

}  // namespace dosrun
