// A global memory backend for tests: real blocks of its own, with calls that
// can be made to fail and a count of the blocks still alive.
//
// Fail*At(n) makes the n-th call of that kind from now on fail (1 = the
// next one); a failed Alloc or Lock returns null, a failed Free returns the
// block, which stays allocated. Each scripted failure happens once.
//
// THREAD SAFETY: any thread.
#pragma once

#include <mutex>
#include <vector>

#include "platform/kernel/global_memory.h"

class FaultyGlobalMemory final : public GlobalMemoryBackend {
 public:
  HGLOBAL Alloc(UINT flags, std::size_t bytes) override;
  LPVOID Lock(HGLOBAL block) override;
  BOOL Unlock(HGLOBAL block) override;
  HGLOBAL Handle(const void* lockedAddress) override;
  HGLOBAL Free(HGLOBAL block) override;

  void FailAllocAt(int n);
  void FailLockAt(int n);
  void FailFreeAt(int n);

  std::size_t LiveBlocks() { return m_heap.LiveBlocks(); }
  int Allocs();                           // successful allocations so far
  int Frees();                            // successful frees so far
  std::vector<std::size_t> AllocSizes();  // bytes of each successful allocation, in order

 private:
  // Counts a call down; true when this one is scripted to fail.
  bool Fails(int& countdown);

  HeapGlobalMemory m_heap;
  std::mutex m_mutex;
  int m_failAlloc = 0;
  int m_failLock = 0;
  int m_failFree = 0;
  int m_allocs = 0;
  int m_frees = 0;
  std::vector<std::size_t> m_sizes;
};
