// Worker threads in the framework's shape.
//
// AfxBeginThread creates the thread and its message queue before the thread
// runs its first instruction, so PostThreadMessage to m_nThreadID succeeds
// from the moment the call returns. With CREATE_SUSPENDED the thread waits
// until ResumeThread.
//
// m_hThread is signalled when the thread has ended. With m_bAutoDelete TRUE
// (the default) the object deletes itself when the thread ends; with FALSE
// the creator deletes it, which closes m_hThread.
//
// THREAD SAFETY: the creator sets m_bAutoDelete before resuming; the fields
// are read-only after that.
#pragma once

#include "platform/kernel/win_types.h"

using AFX_THREADPROC = UINT (*)(LPVOID);

class CWinThread {
 public:
  virtual ~CWinThread();
  CWinThread(const CWinThread&) = delete;
  CWinThread& operator=(const CWinThread&) = delete;

  DWORD ResumeThread();

  HANDLE m_hThread = nullptr;
  DWORD m_nThreadID = 0;
  BOOL m_bAutoDelete = TRUE;

 private:
  friend CWinThread* AfxBeginThread(AFX_THREADPROC, LPVOID, int, UINT, DWORD, void*);
  CWinThread() = default;
};

// Returns null when no thread could be made.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD createFlags = 0, void* security = nullptr);
