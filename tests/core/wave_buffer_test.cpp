/*
 * Checks that wave buffers are made and given back whole, for the capture and the playback
 * allocator alike. A buffer is two global blocks, allocated header first and freed data first. The
 * fixture puts a counting memory that fails on demand behind these calls, and the tests compare
 * its live blocks with what the header still says.
 */
#include "audio/wave_buffer.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/testing/global_memory_faults.h"

namespace {

class WaveBufferTest : public ::testing::Test {
 protected:
  // Declared before `use`, which is built on it: members go in reverse order, so the scope ends
  // while the memory still exists.
  FaultyGlobalMemory memory;
  ScopedGlobalMemory use{memory};
};

struct Variant {
  const char* name;
  LPWAVEHDR (*alloc)(DWORD);
  DWORD length;
  // Size of the data block, which for playback is twice the length written in the header: 1280 for
  // 640.
  std::size_t dataBytes;
};

const Variant kVariants[] = {
    {"capture", AllocBuffer, 320, 320},
    {"playback", AllocPlayBuffer, 640, 1280},
};

TEST_F(WaveBufferTest, FreshBufferIsZeroedExceptDataAndLength) {
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    // The count runs on across variants: capture's blocks are entries 0 and 1, playback's 2 and 3.
    const int before = memory.Allocs();
    LPWAVEHDR h = v.alloc(v.length);
    ASSERT_NE(h, nullptr);
    std::vector<std::size_t> sizes = memory.AllocSizes();
    ASSERT_EQ(sizes.size(), static_cast<std::size_t>(before + 2));
    EXPECT_EQ(sizes[before], sizeof(WAVEHDR));
    EXPECT_EQ(sizes[before + 1], v.dataBytes);

    EXPECT_EQ(h->dwBufferLength, v.length);
    EXPECT_EQ(h->dwBytesRecorded, 0u);
    EXPECT_EQ(h->dwUser, 0u);
    EXPECT_EQ(h->dwFlags, 0u);
    EXPECT_EQ(h->dwLoops, 0u);
    EXPECT_EQ(h->lpNext, nullptr);
    EXPECT_EQ(h->reserved, 0u);
    ASSERT_NE(h->lpData, nullptr);
    EXPECT_NE(GlobalHandle(h), nullptr) << "the header is a locked block";
    EXPECT_NE(GlobalHandle(h->lpData), nullptr) << "so is the data";
    for (std::size_t i = 0; i < v.dataBytes; ++i) ASSERT_EQ(h->lpData[i], 0) << i;

    EXPECT_EQ(FreeBuffer(h), TRUE);
    EXPECT_EQ(memory.LiveBlocks(), 0u);
  }
}

TEST_F(WaveBufferTest, ZeroLengthAllocatesNothing) {
  EXPECT_EQ(AllocBuffer(0), nullptr);
  EXPECT_EQ(AllocPlayBuffer(0), nullptr);
  EXPECT_EQ(memory.Allocs(), 0);
}

TEST_F(WaveBufferTest, FailedAllocationLeavesNothingBehind) {
  struct Case {
    const char* what;
    void (FaultyGlobalMemory::*fail)(int);
    int at;
  };
  // One memory serves all the cases, so `at` counts from the moment the fault is set: 1 hits the
  // header, 2 the data.
  const Case cases[] = {
      {"header alloc", &FaultyGlobalMemory::FailAllocAt, 1},
      {"header lock", &FaultyGlobalMemory::FailLockAt, 1},
      {"data alloc", &FaultyGlobalMemory::FailAllocAt, 2},
      {"data lock", &FaultyGlobalMemory::FailLockAt, 2},
  };
  for (const Variant& v : kVariants) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(v.name) + ", " + c.what);
      (memory.*c.fail)(c.at);
      EXPECT_EQ(v.alloc(v.length), nullptr);
      EXPECT_EQ(memory.LiveBlocks(), 0u);
    }
  }
}

TEST_F(WaveBufferTest, FreeOfNullSucceeds) { EXPECT_EQ(FreeBuffer(nullptr), TRUE); }

TEST_F(WaveBufferTest, FailedDataFreeKeepsTheWholeBuffer) {
  LPWAVEHDR h = AllocBuffer(320);
  ASSERT_NE(h, nullptr);
  LPSTR data = h->lpData;
  // The first free is the data's, so a failure here must leave both blocks and the header's fields
  // untouched.
  memory.FailFreeAt(1);
  EXPECT_EQ(FreeBuffer(h), FALSE);
  EXPECT_EQ(h->lpData, data);
  EXPECT_EQ(h->dwBufferLength, 320u);
  EXPECT_EQ(memory.LiveBlocks(), 2u);

  EXPECT_EQ(FreeBuffer(h), TRUE) << "a later free can finish the job";
  EXPECT_EQ(memory.LiveBlocks(), 0u);
}

TEST_F(WaveBufferTest, FailedHeaderFreeReportsFalseAfterDataIsGone) {
  LPWAVEHDR h = AllocPlayBuffer(640);
  ASSERT_NE(h, nullptr);
  memory.FailFreeAt(2);
  EXPECT_EQ(FreeBuffer(h), FALSE);
  // The cleared pointer tells the second FreeBuffer that only the header is left to free.
  EXPECT_EQ(h->lpData, nullptr);
  EXPECT_EQ(h->dwBufferLength, 0u);
  EXPECT_EQ(memory.LiveBlocks(), 1u);

  EXPECT_EQ(FreeBuffer(h), TRUE);
  EXPECT_EQ(memory.LiveBlocks(), 0u);
}

}  // namespace
