// The waitable objects behind HANDLE: events and threads.
//
// THREAD SAFETY: every member is guarded by `mutex`; the reference count is
// atomic.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/kernel/thread_state.h"
#include "platform/kernel/win_types.h"

struct KernelObject {
  enum class Kind { Event, Thread };

  explicit KernelObject(Kind k) : kind(k) {}

  // Sets the signalled state and wakes every waiter.
  void Signal();

  const Kind kind;
  std::atomic<int> references{1};
  std::mutex mutex;
  std::condition_variable changed;
  bool signalled = false;
  bool manualReset = true;  // an auto-reset event releases one waiter
  std::vector<platform_internal::ThreadState*> waiters;

  // Threads only: the suspend count, and the thread's state for the idle
  // accounting of a resume.
  int suspendCount = 0;
  std::shared_ptr<platform_internal::ThreadState> thread;
};

namespace platform_internal {
// Adds a reference; CloseHandle drops it.
HANDLE Retain(HANDLE handle);
}  // namespace platform_internal
