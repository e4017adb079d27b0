#pragma once
// The chip's sound memory: 24-bit word addresses. Below 0x200000 the sound ROM (not fitted
// here: it reads as zeros), from 0x200000 the fitted DRAM, mirrored over the rest of the space
// as an incompletely decoded memory does, and the reserved top 32 words (0xFFFFE0-0xFFFFFF),
// where the FM pass-through rings live, which read as zeros and never alias the DRAM.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/types.h"

namespace emu {

class SoundMemory {
 public:
  static constexpr DWORD dram_start = 0x200000;
  static constexpr DWORD reserved_start = 0xFFFFE0;
  static constexpr DWORD address_mask = 0xFFFFFF;

  explicit SoundMemory(DWORD fitted_words);

  std::int16_t read(DWORD address) const {
    const std::int16_t* word = locate(address);
    return word ? *word : std::int16_t{0};
  }
  void write(DWORD address, WORD value) {
    std::int16_t* word = const_cast<std::int16_t*>(locate(address));
    if (word) *word = static_cast<std::int16_t>(value);
  }

  // The words [first, first + count) as one contiguous run of fitted DRAM, or null when the run
  // leaves the fitted memory unmirrored (ROM, mirror images, the reserved words).
  const std::int16_t* run(DWORD first, DWORD count) const {
    if (first < dram_start || count > fitted_ || first - dram_start > fitted_ - count) return nullptr;
    if (first + count > reserved_start) return nullptr;
    return words_.get() + (first - dram_start);
  }

  // How many words of plain memory follow `first` (the start of a run).
  DWORD available_from(DWORD first) const { return fitted_ - (first - dram_start); }

  DWORD fitted_words() const { return fitted_; }

 private:
  const std::int16_t* locate(DWORD address) const {
    address &= address_mask;
    if (address < dram_start || address >= reserved_start || fitted_ == 0) return nullptr;
    const DWORD offset = address - dram_start;
    return words_.get() + (offset < fitted_ ? offset : offset % fitted_);
  }

  struct Release {
    void operator()(std::int16_t* words) const { std::free(words); }
  };
  DWORD fitted_;
  // Obtained already cleared from the system, so that the pages only cost when first touched.
  std::unique_ptr<std::int16_t[], Release> words_;
};

}  // namespace emu
