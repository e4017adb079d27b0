#include "memory_chain.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using dosrun::DosError;
using dosrun::MemoryBlock;

constexpr std::uint16_t first = 0x0100;
constexpr std::uint16_t program = 0x1000;  // the program's prefix segment, its block's start

// Conventional memory with DOS's block, then the program's block up to 9FFF:000F.
class MemoryChainTest : public ::testing::Test {
 protected:
  MemoryChainTest() : memory_(0x110000), chain_(memory_.data(), first) {
    chain_.write(MemoryBlock{first, 8, program - 1 - first - 1, false});
    chain_.write(MemoryBlock{program - 1, program, 0xA000 - program, true});
  }

  std::vector<MemoryBlock> blocks() {
    const auto walked = chain_.walk();
    EXPECT_TRUE(walked.has_value());
    return walked.value_or(std::vector<MemoryBlock>{});
  }
  static std::vector<std::uint32_t> summary(const std::vector<MemoryBlock>& blocks) {
    std::vector<std::uint32_t> out;
    for (const MemoryBlock& b : blocks) out.insert(out.end(), {b.control, b.owner, b.paragraphs, b.last ? 1U : 0U});
    return out;
  }

  std::vector<std::uint8_t> memory_;
  dosrun::MemoryChain chain_;
};

TEST_F(MemoryChainTest, ControlBlocksLieInMemoryAsDosWritesThem) {
  const std::uint8_t* mcb = memory_.data() + (program - 1) * 16;
  EXPECT_EQ(mcb[0], 'Z');
  EXPECT_EQ(mcb[1] | (mcb[2] << 8), program);
  EXPECT_EQ(mcb[3] | (mcb[4] << 8), 0xA000 - program);
  EXPECT_EQ(memory_[first * 16], 'M');
}

TEST_F(MemoryChainTest, AShrunkBlockLeavesAFreeBlockAndAllocationTakesTheFirstThatFits) {
  ASSERT_EQ(chain_.resize(program, 0x1000).error, DosError::none);
  // The block ends at 2000:0000, where the free rest's control block goes: 0x7FFF paragraphs
  // from 2001:0000 to the top.
  EXPECT_EQ(summary(blocks()),
            (std::vector<std::uint32_t>{first, 8, 0xEFE, 0, 0x0FFF, program, 0x1000, 0, 0x2000, 0, 0x7FFF, 1}));
  const auto a = chain_.allocate(0x100, program);
  const auto b = chain_.allocate(0x200, program);
  EXPECT_EQ(a.error, DosError::none);
  EXPECT_EQ(a.value, 0x2001);
  EXPECT_EQ(b.value, 0x2102);
  // Freed, the first is found again for what fits in it; a larger request goes past it.
  EXPECT_EQ(chain_.release(a.value), DosError::none);
  EXPECT_EQ(chain_.allocate(0x300, program).value, 0x2303);
  EXPECT_EQ(chain_.allocate(0x80, program).value, 0x2001);
}

TEST_F(MemoryChainTest, AFailedAllocationGivesTheLargestFreeBlockAfterJoiningNeighbours) {
  ASSERT_EQ(chain_.resize(program, 0x1000).error, DosError::none);
  const auto a = chain_.allocate(0x100, program);  // 2001
  const auto b = chain_.allocate(0x100, program);  // 2102
  ASSERT_EQ(chain_.allocate(0x100, program).value, 0x2203);
  ASSERT_EQ(chain_.allocate(0x7CFC, program).value, 0x2304);  // the rest, to the top
  EXPECT_EQ(chain_.release(a.value), DosError::none);
  EXPECT_EQ(chain_.release(b.value), DosError::none);
  // a and b became one free block of 0x100 + 1 + 0x100 paragraphs as DOS walked past them.
  const auto larger = chain_.allocate(0x202, program);
  EXPECT_EQ(larger.error, DosError::not_enough_memory);
  EXPECT_EQ(larger.value, 0x201);
  EXPECT_EQ(chain_.allocate(0x201, program).value, 0x2001);
}

TEST_F(MemoryChainTest, AResizeUsesTheFreeBlocksAfterItAndSaysTheMostOnFailure) {
  ASSERT_EQ(chain_.resize(program, 0x1000).error, DosError::none);
  const auto grown = chain_.resize(program, 0x2000);
  EXPECT_EQ(grown.error, DosError::none);
  EXPECT_EQ(blocks()[1].paragraphs, 0x2000);
  const auto a = chain_.allocate(0x10, program);
  ASSERT_EQ(a.value, 0x3001);
  const auto refused = chain_.resize(program, 0x2100);  // the block after it is taken
  EXPECT_EQ(refused.error, DosError::not_enough_memory);
  EXPECT_EQ(refused.value, 0x2000);
  EXPECT_EQ(blocks()[1].paragraphs, 0x2000);  // unchanged by the failure
  EXPECT_EQ(chain_.release(a.value), DosError::none);
  EXPECT_EQ(chain_.resize(program, 0xA000 - program).error, DosError::none);  // all of it again
  EXPECT_EQ(blocks().size(), 2U);
}

TEST_F(MemoryChainTest, ABlockDosDoesNotKnowIsAnInvalidAddress) {
  EXPECT_EQ(chain_.release(0x5000), DosError::invalid_block);
  EXPECT_EQ(chain_.resize(0x5000, 1).error, DosError::invalid_block);
}

TEST_F(MemoryChainTest, ADestroyedControlBlockIsDosErrorSevenForEveryFunction) {
  ASSERT_EQ(chain_.resize(program, 0x1000).error, DosError::none);
  const auto a = chain_.allocate(0x10, program);
  memory_[(a.value + 0x10) * 16] = 0x55;  // the first byte past the block: the next control block
  std::uint16_t broken = 0;
  EXPECT_FALSE(chain_.walk(&broken).has_value());
  EXPECT_EQ(broken, a.value + 0x10);
  EXPECT_EQ(chain_.allocate(0x10, program).error, DosError::chain_destroyed);
  EXPECT_EQ(chain_.resize(a.value, 0x20).error, DosError::chain_destroyed);
  EXPECT_EQ(chain_.release(0x9000), DosError::chain_destroyed);
  EXPECT_FALSE(chain_.release_owned(program, &broken));
  EXPECT_EQ(chain_.release(a.value), DosError::none);  // its own control block is whole
}

}  // namespace
