/*
 * Checks the Global* memory calls against a backend that a ScopedGlobalMemory puts in place for
 * the length of a test. The calls take no backend argument, so each test builds its memory object
 * first and the scope second; destruction in reverse order then ends the scope before the backend
 * dies. The handle and address rules run on HeapGlobalMemory, the scripted failures and the return
 * to the process backend on FaultyGlobalMemory.
 */
#include "platform/kernel/global_memory.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/testing/global_memory_faults.h"

namespace {

constexpr UINT kFlags = GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE;

TEST(GlobalMemory, BlockIsZeroFilledAndKnownByItsLockedAddress) {
  HeapGlobalMemory heap;
  ScopedGlobalMemory use(heap);
  HGLOBAL block = GlobalAlloc(kFlags, 100);
  ASSERT_NE(block, nullptr);
  auto* data = static_cast<std::uint8_t*>(GlobalLock(block));
  ASSERT_NE(data, nullptr);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(data[i], 0) << i;
  EXPECT_EQ(GlobalLock(block), data) << "a block never moves";
  EXPECT_EQ(GlobalHandle(data), block);
  // Only the exact start address maps back to the handle, not one byte inside the block.
  EXPECT_EQ(GlobalHandle(data + 1), nullptr);

  // Two locks are held, so the count goes 2, 1, 0: TRUE means that a lock remains.
  EXPECT_EQ(GlobalUnlock(block), TRUE) << "still locked once";
  EXPECT_EQ(GlobalUnlock(block), FALSE);
  EXPECT_EQ(GlobalUnlock(block), FALSE) << "no lock left to undo";
  EXPECT_EQ(heap.LiveBlocks(), 1u);
  EXPECT_EQ(GlobalFree(block), nullptr);
  EXPECT_EQ(heap.LiveBlocks(), 0u);
}

TEST(GlobalMemory, StrayHandlesAndAddressesAreRefused) {
  HeapGlobalMemory heap;
  ScopedGlobalMemory use(heap);
  HGLOBAL block = GlobalAlloc(kFlags, 8);
  void* data = GlobalLock(block);
  ASSERT_EQ(GlobalFree(block), nullptr) << "a locked block may be freed";

  // GlobalFree reports failure by handing the handle back, and success by null.
  EXPECT_EQ(GlobalFree(block), block) << "double free fails";
  EXPECT_EQ(GlobalLock(block), nullptr);
  EXPECT_EQ(GlobalHandle(data), nullptr);
  int local = 0;
  EXPECT_EQ(GlobalHandle(&local), nullptr);
  EXPECT_EQ(GlobalHandle(nullptr), nullptr);
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

TEST(FaultyGlobalMemory, ScriptedFailuresHappenOnceAtTheirCall) {
  FaultyGlobalMemory memory;
  ScopedGlobalMemory use(memory);
  memory.FailAllocAt(2);
  HGLOBAL first = GlobalAlloc(kFlags, 4);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(GlobalAlloc(kFlags, 4), nullptr);
  HGLOBAL third = GlobalAlloc(kFlags, 4);
  EXPECT_NE(third, nullptr);

  memory.FailLockAt(1);
  EXPECT_EQ(GlobalLock(first), nullptr);
  EXPECT_NE(GlobalLock(first), nullptr);

  memory.FailFreeAt(1);
  EXPECT_EQ(GlobalFree(first), first);
  EXPECT_EQ(memory.LiveBlocks(), 2u) << "a failed free leaves the block";
  EXPECT_EQ(GlobalFree(first), nullptr);
  EXPECT_EQ(GlobalFree(third), nullptr);
  // Three calls each were made to allocate and to free; the scripted failures are not counted.
  EXPECT_EQ(memory.Allocs(), 2);
  EXPECT_EQ(memory.Frees(), 2);
  EXPECT_EQ(memory.LiveBlocks(), 0u);
}

TEST(GlobalMemory, ProcessBackendIsBackAfterScope) {
  {
    FaultyGlobalMemory memory;
    ScopedGlobalMemory use(memory);
    EXPECT_EQ(&CurrentGlobalMemory(), &memory);
  }
  EXPECT_EQ(&CurrentGlobalMemory(), &ProcessGlobalMemory());
}

}  // namespace
