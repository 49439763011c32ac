// CWaveQueue: a first-in first-out list of wave buffers (audio/wave_buffer.h)
// with a lock of its own. It never looks into the buffers it holds, except
// to free those still in it when it is destroyed. A null buffer is never
// queued, so a null from RemoveHead always means "empty".
//
// THREAD SAFETY: AddTail, AddHead and RemoveHead are atomic with respect to
// each other, from any thread. GetCount and IsEmpty read the count without
// the lock, so the answer may be stale at once. The queue's lock is always
// the innermost: while holding it the queue calls only the free store (and,
// when destroyed, its own RemoveHead and FreeBuffer). Destruction happens
// on one thread with no other user left.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio/section_lock.h"
#include "platform/sound/wave_api.h"

class CWaveQueue {
 public:
  CWaveQueue();
  virtual ~CWaveQueue();
  CWaveQueue(const CWaveQueue&) = delete;
  CWaveQueue& operator=(const CWaveQueue&) = delete;

  // False (queue unchanged, buffer still the caller's) when no node could be
  // made, or for a null buffer.
  bool AddTail(LPWAVEHDR buffer);
  bool AddHead(LPWAVEHDR buffer);
  // The head buffer, or null when the queue is empty.
  LPWAVEHDR RemoveHead();

  int GetCount() const { return m_nCount.load(std::memory_order_relaxed); }
  bool IsEmpty() const { return GetCount() == 0; }

 private:
  struct Node {
    LPWAVEHDR pBuffer = nullptr;
    Node* pNext = nullptr;
  };

  CSectionLock m_lock;
  // guarded by m_lock for every change; GetCount reads it without
  std::atomic<std::int32_t> m_nCount;
  // guarded by m_lock
  Node m_sentinel;  // its pNext is the head; its pBuffer is unused
  // guarded by m_lock
  Node* m_pTail;  // the last node, or &m_sentinel when empty
};
