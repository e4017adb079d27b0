#include "write_guard.h"

#include <unicorn/unicorn.h>

#include <algorithm>

namespace dosrun {
namespace {

// The longest single write an instruction makes (a coprocessor's ten-byte store), less one: a
// write starting this far before a range reaches into it.
constexpr std::uint32_t reach = 15;

}  // namespace

WriteGuard::~WriteGuard() { remove_hooks(); }

void WriteGuard::remove_hooks() {
  for (const std::size_t hook : hooks_) uc_hook_del(cpu_.engine(), hook);
  hooks_.clear();
}

void WriteGuard::allow(std::vector<AddressRange> allowed, Refused refused, void* owner) {
  std::sort(allowed.begin(), allowed.end(),
            [](const AddressRange& a, const AddressRange& b) { return a.begin < b.begin; });
  allowed_.clear();
  for (const AddressRange& range : allowed) {
    if (range.end <= range.begin) continue;
    if (!allowed_.empty() && range.begin <= allowed_.back().end)
      allowed_.back().end = std::max(allowed_.back().end, range.end);
    else
      allowed_.push_back(range);
  }
  refused_ = refused;
  owner_ = owner;
  remove_hooks();
  // One hook for each stretch between the allowed ranges, begun early enough to see a write
  // that starts just before it.
  std::uint32_t from = 0;
  const auto guard = [this](std::uint32_t begin, std::uint32_t end) {
    if (end <= begin) return;
    uc_hook hook = 0;
    const std::uint64_t first = begin > reach ? begin - reach : 0;
    if (uc_hook_add(cpu_.engine(), &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&WriteGuard::on_write), this,
                    first, std::uint64_t{end} - 1) == UC_ERR_OK)
      hooks_.push_back(hook);
  };
  for (const AddressRange& range : allowed_) {
    guard(from, range.begin);
    from = range.end;
  }
  guard(from, memory_bytes);
}

bool WriteGuard::allows(std::uint32_t at, std::uint32_t bytes) const {
  const std::uint64_t end = std::uint64_t{at} + bytes;
  return std::any_of(allowed_.begin(), allowed_.end(),
                     [&](const AddressRange& range) { return at >= range.begin && end <= range.end; });
}

void WriteGuard::on_write(uc_struct*, int, std::uint64_t address, int size, std::int64_t, void* user) {
  auto* self = static_cast<WriteGuard*>(user);
  const auto at = static_cast<std::uint32_t>(address);
  const auto bytes = static_cast<std::uint32_t>(size);
  if (self->refused_ != nullptr && !self->allows(at, bytes)) self->refused_(self->owner_, at, bytes);
}

}  // namespace dosrun
