// Kernel services: waitable objects (events, threads), critical sections,
// thread identifiers and Sleep.
//
// THREAD SAFETY: every call may be made from any thread. A HANDLE stays
// valid until its last CloseHandle; a thread's own reference keeps its
// handle alive while it runs.
#pragma once

#include <mutex>

#include "platform/kernel/win_types.h"

// Manual- or auto-reset event. `security` and `name` must be null.
HANDLE CreateEvent(void* security, BOOL manualReset, BOOL initialState, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Waits for an event or a thread handle. INFINITE waits as long as it takes;
// a finite timeout is measured on the real monotonic clock.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL CloseHandle(HANDLE handle);

// Resumes a thread created suspended. Returns the previous suspend count
// (1 for a suspended thread, 0 for a running one), or 0xFFFFFFFF for a
// handle that is not a thread.
DWORD ResumeThread(HANDLE thread);

// Identifier of the calling thread; every thread has one, and a thread
// created through AfxBeginThread has its message queue from its start.
DWORD GetCurrentThreadId();

// A re-entrant lock. Initialize before use, Delete after.
struct CRITICAL_SECTION {
  std::recursive_mutex* impl = nullptr;
};
void InitializeCriticalSection(CRITICAL_SECTION* cs);
void EnterCriticalSection(CRITICAL_SECTION* cs);
void LeaveCriticalSection(CRITICAL_SECTION* cs);
void DeleteCriticalSection(CRITICAL_SECTION* cs);

// Sleeps on the installed clock (platform/kernel/clock.h): real time, or virtual
// time in tests.
void Sleep(DWORD milliseconds);
