// Memory blocks: zero-byte requests, zero filling, and the refusal a test can arrange.
#include "platform/memory_blocks.h"

#include <gtest/gtest.h>

#include "pc/memory_blocks_testing.h"

namespace {

// The arranged refusal outlives a test, so the destructor cancels it even when an assertion has
// ended the test early.
class MemoryBlocks : public ::testing::Test {
 protected:
  ~MemoryBlocks() override { memory_fail_after(-1); }
};

TEST_F(MemoryBlocks, ZeroBytesAreRefused) {
  EXPECT_EQ(memory_obtain(0, true), nullptr);
  EXPECT_EQ(memory_obtain(0, false), nullptr);
}

TEST_F(MemoryBlocks, ZeroFilledBlockHoldsZeros) {
  auto* block = static_cast<unsigned char*>(memory_obtain(4096, true));
  ASSERT_NE(block, nullptr);
  for (int k = 0; k < 4096; ++k) ASSERT_EQ(block[k], 0) << k;
  block[4095] = 1;  // writable to its last byte
  memory_release(block);
}

TEST_F(MemoryBlocks, TheRequestAfterTheGrantedOnesIsRefusedOnce) {
  // Two requests are granted, the third is refused and the fourth is granted again, as the refusal
  // is used up. Zero-filled and plain blocks count alike.
  memory_fail_after(2);
  void* first = memory_obtain(16, false);
  void* second = memory_obtain(16, true);
  void* third = memory_obtain(16, false);
  void* fourth = memory_obtain(16, false);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(third, nullptr);
  EXPECT_NE(fourth, nullptr);
  memory_release(first);
  memory_release(second);
  memory_release(fourth);
}

TEST_F(MemoryBlocks, RefusalOfTheVeryNextRequest) {
  // With no grants left before it, the refusal falls on the first request and the one after
  // succeeds.
  memory_fail_after(0);
  EXPECT_EQ(memory_obtain(8, false), nullptr);
  void* next = memory_obtain(8, false);
  EXPECT_NE(next, nullptr);
  memory_release(next);
}

TEST_F(MemoryBlocks, ZeroByteRequestDoesNotUseUpTheGrants) {
  // The empty request gets its null without being counted. Had it used up the single grant, the
  // request for 8 bytes after it would have been refused.
  memory_fail_after(1);
  EXPECT_EQ(memory_obtain(0, false), nullptr);
  void* granted = memory_obtain(8, false);
  EXPECT_NE(granted, nullptr);
  EXPECT_EQ(memory_obtain(8, false), nullptr);
  memory_release(granted);
}

TEST_F(MemoryBlocks, NegativeCountCancelsAPendingRefusal) {
  // This refusal is still pending when the negative count replaces it, so the next request
  // succeeds.
  memory_fail_after(0);
  memory_fail_after(-1);
  void* block = memory_obtain(8, false);
  EXPECT_NE(block, nullptr);
  memory_release(block);
}

}  // namespace
