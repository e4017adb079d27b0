#pragma once
// DOS's memory, kept as DOS keeps it: a memory control block, one paragraph, right before every
// block of conventional memory: 'M' when another block follows, 'Z' for the last, the owner's
// program segment (0: free), the block's size in paragraphs. DOS's functions walk and change
// the chain in the PC's memory, so a program that writes over a control block breaks the chain
// as it would on a real DOS, and DOS then fails as it does ("memory control blocks destroyed").
#include <cstdint>
#include <optional>
#include <vector>

namespace dosrun {

// DOS's error codes for the memory functions.
enum class DosError : std::uint16_t {
  none = 0,
  chain_destroyed = 7,    // memory control blocks destroyed
  not_enough_memory = 8,  // insufficient memory
  invalid_block = 9,      // invalid memory block address
};

struct MemoryBlock {
  std::uint16_t control;  // the control block's segment; the block starts at the next one
  std::uint16_t owner;    // 0: free
  std::uint16_t paragraphs;
  bool last;
  std::uint16_t segment() const { return static_cast<std::uint16_t>(control + 1); }
  std::uint32_t end() const { return std::uint32_t{segment()} + paragraphs; }  // paragraph after it
};

struct MemoryResult {
  DosError error = DosError::none;
  std::uint16_t value = 0;  // the segment allocated; on not_enough_memory the most that fits
};

class MemoryChain {
 public:
  // The chain in `memory` (the PC's first megabyte), starting at the control block at `first`.
  MemoryChain(std::uint8_t* memory, std::uint16_t first) : memory_(memory), first_(first) {}

  // Writes a control block.
  void write(const MemoryBlock& block);

  // The blocks from the first to the last; none when the chain is broken, with the segment of
  // the control block that is not one in `broken`.
  std::optional<std::vector<MemoryBlock>> walk(std::uint16_t* broken = nullptr) const;

  // int 21h 48h: the first block that fits, free blocks that follow each other joined on the
  // way; on failure the largest free block.
  MemoryResult allocate(std::uint16_t paragraphs, std::uint16_t owner);
  // int 21h 49h.
  DosError release(std::uint16_t segment);
  // int 21h 4Ah: free blocks after the block are joined to it first; on failure the most the
  // block can hold.
  MemoryResult resize(std::uint16_t segment, std::uint16_t paragraphs);
  // The program's end: every block it owns is freed. False when the chain is broken (`broken`:
  // where).
  bool release_owned(std::uint16_t owner, std::uint16_t* broken = nullptr);

 private:
  std::optional<MemoryBlock> read(std::uint16_t control) const;
  // The block whose data starts at `segment`, found by walking the chain.
  DosError find(std::uint16_t segment, MemoryBlock& block) const;
  // Joins the free blocks right after `block` to it (if it is free, or to grow it).
  DosError join_free_after(MemoryBlock& block);

  std::uint8_t* memory_;
  std::uint16_t first_;
};

}  // namespace dosrun
