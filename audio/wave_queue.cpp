/*
 * Keeps a singly linked list behind a sentinel node, so appending works the same on an empty list;
 * links and count change together under m_lock.
 */
#include "audio/wave_queue.h"

#include <new>

#include "audio/wave_buffer.h"

CWaveQueue::CWaveQueue() : m_nCount(0), m_pTail(&m_sentinel) { m_sentinel.pNext = nullptr; }

CWaveQueue::~CWaveQueue() {
  // RemoveHead takes m_lock again inside this hold, which works only because the lock is
  // re-entrant.
  CSectionLockHold hold(m_lock);
  while (LPWAVEHDR buffer = RemoveHead()) FreeBuffer(buffer);
}

bool CWaveQueue::AddTail(LPWAVEHDR buffer) {
  if (!buffer) return false;  // keeps a null from RemoveHead meaning "empty"
  CSectionLockHold hold(m_lock);
  Node* node = new (std::nothrow) Node;
  if (!node) return false;
  m_pTail->pNext = node;
  m_pTail = node;
  node->pNext = nullptr;
  node->pBuffer = buffer;
  m_nCount.fetch_add(1, std::memory_order_relaxed);
  return true;
}

bool CWaveQueue::AddHead(LPWAVEHDR buffer) {
  if (!buffer) return false;  // keeps a null from RemoveHead meaning "empty"
  CSectionLockHold hold(m_lock);
  Node* node = new (std::nothrow) Node;
  if (!node) return false;
  // In an empty queue the new node is also the tail; otherwise the next AddTail would overwrite
  // the sentinel's link and lose it.
  if (!m_sentinel.pNext) m_pTail = node;
  node->pNext = m_sentinel.pNext;
  node->pBuffer = buffer;
  m_sentinel.pNext = node;
  m_nCount.fetch_add(1, std::memory_order_relaxed);
  return true;
}

LPWAVEHDR CWaveQueue::RemoveHead() {
  CSectionLockHold hold(m_lock);
  Node* head = m_sentinel.pNext;
  if (m_nCount.load(std::memory_order_relaxed) == 0 || !head) return nullptr;
  LPWAVEHDR buffer = head->pBuffer;
  m_sentinel.pNext = head->pNext;
  // Without this the next AddTail would write through the deleted node.
  if (head == m_pTail) m_pTail = &m_sentinel;
  delete head;
  m_nCount.fetch_sub(1, std::memory_order_relaxed);
  return buffer;
}
