// CSectionLock: a re-entrant critical section with a flag that tells whether
// it is held. The flag is not a counter: an inner Unlock clears it although
// an outer hold remains.
//
// THREAD SAFETY: Lock and Unlock from any thread, each Lock paired with one
// Unlock on the same thread. m_bHeld is written only by the holder;
// destruction happens on one thread with no other user left.
#pragma once

#include <cstdint>

#include "platform/kernel/kernel.h"

class CSectionLock {
 public:
  CSectionLock();
  virtual ~CSectionLock();
  CSectionLock(const CSectionLock&) = delete;
  CSectionLock& operator=(const CSectionLock&) = delete;

  void Lock();  // waits as long as it takes
  void Unlock();

 private:
  CRITICAL_SECTION m_cs;
  std::int32_t m_bHeld;  // 1 from the moment Lock has entered until Unlock begins
};

// Holds a CSectionLock from construction to the end of the scope, so that
// every way out of a step releases it.
class CSectionLockHold {
 public:
  explicit CSectionLockHold(CSectionLock& lock) : m_lock(lock) { m_lock.Lock(); }
  ~CSectionLockHold() { m_lock.Unlock(); }
  CSectionLockHold(const CSectionLockHold&) = delete;
  CSectionLockHold& operator=(const CSectionLockHold&) = delete;

 private:
  CSectionLock& m_lock;
};
