/*
 * Builds events, waits and thread resumption on KernelObject, changing its state under its mutex
 * and announcing changes through its condition variable. An infinite wait also marks its thread
 * blocked for the idle accounting, and the signalling side marks it running again.
 */
#include "platform/kernel/kernel.h"

#include <chrono>
#include <thread>

#include "platform/kernel/clock.h"
#include "platform/kernel/kernel_object.h"

using platform_internal::Block;
using platform_internal::CurrentThreadState;
using platform_internal::Wake;

// The caller holds the object's mutex. Waiters are marked running before they are notified, so
// they count as runnable even before they get to run.
void KernelObject::Signal() {
  signalled = true;
  for (auto* waiter : waiters) Wake(waiter);
  waiters.clear();
  changed.notify_all();
}

namespace platform_internal {
HANDLE Retain(HANDLE handle) {
  handle->references.fetch_add(1);
  return handle;
}
}  // namespace platform_internal

HANDLE CreateEvent(void* security, BOOL manualReset, BOOL initialState, const char* name) {
  if (security || name) return nullptr;
  auto* event = new KernelObject(KernelObject::Kind::Event);
  event->manualReset = manualReset != FALSE;
  event->signalled = initialState != FALSE;
  return event;
}

BOOL SetEvent(HANDLE event) {
  if (!event || event->kind != KernelObject::Kind::Event) return FALSE;
  std::lock_guard lock(event->mutex);
  event->Signal();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  if (!event || event->kind != KernelObject::Kind::Event) return FALSE;
  std::lock_guard lock(event->mutex);
  event->signalled = false;
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  if (!handle) return WAIT_FAILED;
  auto* self = CurrentThreadState();
  std::unique_lock lock(handle->mutex);
  if (milliseconds == INFINITE) {
    while (!handle->signalled) {
      // Signal empties the list, so each pass enters the thread again. An auto-reset event wakes
      // all its waiters; the first to get the mutex resets it and the others come back here.
      handle->waiters.push_back(self);
      Block(self);
      handle->changed.wait(lock);
    }
  } else {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // A timeout of 0 just polls the state. This branch never calls Block, so a timed wait does not
    // count as idle.
    if (!handle->changed.wait_until(lock, deadline, [&] { return handle->signalled; })) {
      return WAIT_TIMEOUT;
    }
  }
  Wake(self);
  // Still under the mutex, so one signal of an auto-reset event lets a single wait through.
  if (handle->kind == KernelObject::Kind::Event && !handle->manualReset) {
    handle->signalled = false;
  }
  return WAIT_OBJECT_0;
}

BOOL CloseHandle(HANDLE handle) {
  if (!handle) return FALSE;
  if (handle->references.fetch_sub(1) == 1) delete handle;
  return TRUE;
}

DWORD ResumeThread(HANDLE thread) {
  if (!thread || thread->kind != KernelObject::Kind::Thread) return 0xFFFFFFFFu;
  std::lock_guard lock(thread->mutex);
  const DWORD previous = static_cast<DWORD>(thread->suspendCount);
  // A count of 1 drops to 0 and 1 is returned; a count already at 0 is left alone.
  if (thread->suspendCount > 0 && --thread->suspendCount == 0) {
    Wake(thread->thread.get());
    thread->changed.notify_all();
  }
  return previous;
}

DWORD GetCurrentThreadId() { return CurrentThreadState()->id; }

void InitializeCriticalSection(CRITICAL_SECTION* cs) { cs->impl = new std::recursive_mutex(); }
void EnterCriticalSection(CRITICAL_SECTION* cs) { cs->impl->lock(); }
void LeaveCriticalSection(CRITICAL_SECTION* cs) { cs->impl->unlock(); }
void DeleteCriticalSection(CRITICAL_SECTION* cs) {
  delete cs->impl;
  cs->impl = nullptr;
}

void Sleep(DWORD milliseconds) { CurrentClock().SleepMs(milliseconds); }
