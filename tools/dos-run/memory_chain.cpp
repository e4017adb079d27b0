/*
 * Keeps DOS's chain of memory blocks inside the emulated memory itself: each block starts with a
 * control paragraph holding a mark, an owner (0 when free) and a size in paragraphs, and the next
 * control paragraph follows directly after the block. Every operation walks from the first block
 * and reads the chain anew, so whatever the program has written over it is noticed as a destroyed
 * chain. Freeing only clears the owner; neighbouring free blocks are joined later, when allocate
 * or resize comes across them.
 */
#include "memory_chain.h"

#include <algorithm>

#include "cpu.h"

namespace dosrun {
namespace {

constexpr std::uint8_t more_follow = 'M';
constexpr std::uint8_t last_block = 'Z';
constexpr std::uint32_t chain_top = 0xA000;  // conventional memory ends below 640 KB
constexpr int most_blocks = 0xA000;

}  // namespace

void MemoryChain::write(const MemoryBlock& block) {
  std::uint8_t* at = memory_ + linear(block.control, 0);
  // Both words are stored low byte first, and the control paragraph's bytes from the sixth on are
  // left untouched.
  at[0] = block.last ? last_block : more_follow;
  at[1] = static_cast<std::uint8_t>(block.owner);
  at[2] = static_cast<std::uint8_t>(block.owner >> 8);
  at[3] = static_cast<std::uint8_t>(block.paragraphs);
  at[4] = static_cast<std::uint8_t>(block.paragraphs >> 8);
}

std::optional<MemoryBlock> MemoryChain::read(std::uint16_t control) const {
  // This must precede the access: the segment may come from a damaged chain.
  if (control >= chain_top) return std::nullopt;
  const std::uint8_t* at = memory_ + linear(control, 0);
  if (at[0] != more_follow && at[0] != last_block) return std::nullopt;
  MemoryBlock block{control, static_cast<std::uint16_t>(at[1] | (at[2] << 8)),
                    static_cast<std::uint16_t>(at[3] | (at[4] << 8)), at[0] == last_block};
  if (!block.last && block.end() >= chain_top) return std::nullopt;  // the next would lie outside memory
  return block;
}

std::optional<std::vector<MemoryBlock>> MemoryChain::walk(std::uint16_t* broken) const {
  std::vector<MemoryBlock> blocks;
  std::uint32_t control = first_;
  for (int n = 0; n < most_blocks; ++n) {
    const std::optional<MemoryBlock> block = read(static_cast<std::uint16_t>(control));
    if (!block) break;
    blocks.push_back(*block);
    if (block->last) return blocks;
    control = block->end();
  }
  // This is the control segment of the block that could not be read, not of the last good one.
  if (broken != nullptr) *broken = static_cast<std::uint16_t>(control);
  return std::nullopt;
}

DosError MemoryChain::find(std::uint16_t segment, MemoryBlock& found) const {
  std::uint32_t control = first_;
  for (int n = 0; n < most_blocks; ++n) {
    const std::optional<MemoryBlock> block = read(static_cast<std::uint16_t>(control));
    if (!block) return DosError::chain_destroyed;
    if (block->segment() == segment) {
      found = *block;
      return DosError::none;
    }
    // Segments rise along the chain, so once past the one sought it cannot follow. A segment
    // inside a block is refused in the same way.
    if (block->segment() > segment || block->last) return DosError::invalid_block;
    control = block->end();
  }
  return DosError::chain_destroyed;
}

// Works on the caller's copy and writes it back only if something was joined; when the chain
// proves broken midway, memory is left as it was.
DosError MemoryChain::join_free_after(MemoryBlock& block) {
  bool joined = false;
  while (!block.last) {
    const std::optional<MemoryBlock> next = read(static_cast<std::uint16_t>(block.end()));
    if (!next) return DosError::chain_destroyed;
    if (next->owner != 0) break;
    // The extra one is the absorbed block's control paragraph, which becomes usable: 10 and 5
    // paragraphs join to 16.
    block.paragraphs = static_cast<std::uint16_t>(block.paragraphs + next->paragraphs + 1);
    block.last = next->last;
    joined = true;
  }
  if (joined) write(block);
  return DosError::none;
}

// First fit: the lowest free block that is large enough is taken. Free runs are joined on the way,
// even if the request fails in the end, so the largest size reported counts them as one block.
MemoryResult MemoryChain::allocate(std::uint16_t paragraphs, std::uint16_t owner) {
  std::uint16_t largest = 0;
  std::uint32_t control = first_;
  for (int n = 0; n < most_blocks; ++n) {
    std::optional<MemoryBlock> block = read(static_cast<std::uint16_t>(control));
    if (!block) return MemoryResult{DosError::chain_destroyed, 0};
    if (block->owner == 0) {
      if (const DosError error = join_free_after(*block); error != DosError::none) return MemoryResult{error, 0};
      largest = std::max(largest, block->paragraphs);
      if (block->paragraphs >= paragraphs) {
        if (block->paragraphs > paragraphs) {
          // The remainder gives up one paragraph for its own control block: 40 taken from 100
          // leave 59, and 40 from 41 leave a free block of 0. It inherits the last mark, so it is
          // written before that mark is cleared below.
          write(MemoryBlock{static_cast<std::uint16_t>(block->segment() + paragraphs), 0,
                            static_cast<std::uint16_t>(block->paragraphs - paragraphs - 1), block->last});
          block->last = false;
        }
        block->paragraphs = paragraphs;
        block->owner = owner;
        write(*block);
        return MemoryResult{DosError::none, block->segment()};
      }
    }
    if (block->last) return MemoryResult{DosError::not_enough_memory, largest};
    control = block->end();
  }
  return MemoryResult{DosError::chain_destroyed, 0};
}

DosError MemoryChain::release(std::uint16_t segment) {
  MemoryBlock block{};
  if (const DosError error = find(segment, block); error != DosError::none) return error;
  block.owner = 0;
  write(block);
  return DosError::none;
}

// The block never moves; it can grow only into free memory directly behind it. When that is too
// little, its size and owner stay as they were and the result carries the largest size possible.
MemoryResult MemoryChain::resize(std::uint16_t segment, std::uint16_t paragraphs) {
  MemoryBlock block{};
  if (const DosError error = find(segment, block); error != DosError::none) return MemoryResult{error, 0};
  // The room the block can have: itself and the free blocks right after it.
  std::uint32_t room = block.paragraphs;
  bool room_is_last = block.last;
  if (!block.last) {
    std::optional<MemoryBlock> next = read(static_cast<std::uint16_t>(block.end()));
    if (!next) return MemoryResult{DosError::chain_destroyed, 0};
    if (next->owner == 0) {
      // Joins onto the free neighbour, not the block itself, so that a refused request does not
      // enlarge the block.
      if (const DosError error = join_free_after(*next); error != DosError::none) return MemoryResult{error, 0};
      room += next->paragraphs + 1U;
      room_is_last = next->last;
    }
  }
  if (paragraphs > room) return MemoryResult{DosError::not_enough_memory, static_cast<std::uint16_t>(room)};
  block.paragraphs = paragraphs;
  // With 50 paragraphs and 20 free behind them the room is 71: resizing to 30 leaves a free block
  // of 40, resizing to 71 takes everything and inherits the last mark.
  if (room > paragraphs) {
    write(MemoryBlock{static_cast<std::uint16_t>(segment + paragraphs), 0,
                      static_cast<std::uint16_t>(room - paragraphs - 1), room_is_last});
    block.last = false;
  } else {
    block.last = room_is_last;
  }
  write(block);
  return MemoryResult{};
}

bool MemoryChain::release_owned(std::uint16_t owner, std::uint16_t* broken) {
  // The whole chain is checked before anything changes, so a broken one releases nothing. The
  // copies stay valid through the loop because only owners change, not sizes.
  const std::optional<std::vector<MemoryBlock>> blocks = walk(broken);
  if (!blocks) return false;
  for (MemoryBlock block : *blocks)
    if (block.owner == owner) {
      block.owner = 0;
      write(block);
    }
  return true;
}

}  // namespace dosrun
