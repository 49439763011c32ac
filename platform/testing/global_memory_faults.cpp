/*
 * Puts scripted failures and counters in front of a real heap. Alloc, Lock and Free each step
 * their own countdown under the mutex and, on the scripted call, return before the heap is
 * reached. The mutex is released around the heap call and taken again to count a success.
 */
#include "platform/testing/global_memory_faults.h"

bool FaultyGlobalMemory::Fails(int& countdown) {
  // Zero means nothing is scripted, so a spent countdown stays spent. From 2, the first call
  // leaves 1 and passes, the second reaches 0 and fails.
  if (countdown == 0) return false;
  return --countdown == 0;
}

HGLOBAL FaultyGlobalMemory::Alloc(UINT flags, std::size_t bytes) {
  {
    std::lock_guard lock(m_mutex);
    if (Fails(m_failAlloc)) return nullptr;
  }
  HGLOBAL block = m_heap.Alloc(flags, bytes);
  if (block) {
    std::lock_guard lock(m_mutex);
    ++m_allocs;
    m_sizes.push_back(bytes);
  }
  return block;
}

LPVOID FaultyGlobalMemory::Lock(HGLOBAL block) {
  {
    std::lock_guard lock(m_mutex);
    if (Fails(m_failLock)) return nullptr;
  }
  return m_heap.Lock(block);
}

BOOL FaultyGlobalMemory::Unlock(HGLOBAL block) { return m_heap.Unlock(block); }

HGLOBAL FaultyGlobalMemory::Handle(const void* lockedAddress) {
  return m_heap.Handle(lockedAddress);
}

HGLOBAL FaultyGlobalMemory::Free(HGLOBAL block) {
  {
    std::lock_guard lock(m_mutex);
    if (Fails(m_failFree)) return block;
  }
  HGLOBAL result = m_heap.Free(block);
  // Freeing null also gives null, but is not counted.
  if (!result && block) {
    std::lock_guard lock(m_mutex);
    ++m_frees;
  }
  return result;
}

void FaultyGlobalMemory::FailAllocAt(int n) {
  std::lock_guard lock(m_mutex);
  m_failAlloc = n;
}
void FaultyGlobalMemory::FailLockAt(int n) {
  std::lock_guard lock(m_mutex);
  m_failLock = n;
}
void FaultyGlobalMemory::FailFreeAt(int n) {
  std::lock_guard lock(m_mutex);
  m_failFree = n;
}
int FaultyGlobalMemory::Allocs() {
  std::lock_guard lock(m_mutex);
  return m_allocs;
}
int FaultyGlobalMemory::Frees() {
  std::lock_guard lock(m_mutex);
  return m_frees;
}
std::vector<std::size_t> FaultyGlobalMemory::AllocSizes() {
  std::lock_guard lock(m_mutex);
  return m_sizes;
}
