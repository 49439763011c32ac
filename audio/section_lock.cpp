/*
 * Pairs a critical section with a flag for its holder.
 */
#include "audio/section_lock.h"

CSectionLock::CSectionLock() {
  InitializeCriticalSection(&m_cs);
  m_bHeld = 0;
}

CSectionLock::~CSectionLock() {
  if (m_bHeld) Unlock();
  DeleteCriticalSection(&m_cs);
}

void CSectionLock::Lock() {
  EnterCriticalSection(&m_cs);
  m_bHeld = 1;
}

void CSectionLock::Unlock() {
  // Cleared first, while this thread still owns the section.
  m_bHeld = 0;
  LeaveCriticalSection(&m_cs);
}
