// Per-thread state of the platform layer, and the idle accounting that lets
// the virtual clock run threads deterministically.
//
// Every thread that uses the layer has a ThreadState: an identifier and a
// message queue. Threads made by AfxBeginThread are "managed": the layer
// knows when each of them is runnable and when it is blocked in one of the
// layer's waits (GetMessage, Sleep on the virtual clock, WaitForSingleObject,
// suspended). VirtualClock waits until no managed thread is runnable before
// it moves time on.
//
// The blocking protocol, used by every wait of the layer:
//   waiter, holding the primitive's mutex:  add self to the waiters; Block(self);
//                                           cv.wait(...); loop until ready
//   waker, holding the same mutex:          make ready; Wake(w) for each waiter;
//                                           cv.notify_all()
// A thread is counted runnable again the moment a waker makes it ready, so
// the count never drops to zero while a wake-up is in flight.
//
// THREAD SAFETY: all functions may be called from any thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/kernel/win_types.h"

namespace platform_internal {

struct MessageQueue {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<MSG> messages;
  struct ThreadState* waiter = nullptr;  // the owner, while it waits in GetMessage
};

struct ThreadState {
  DWORD id = 0;
  bool managed = false;
  bool blocked = false;  // guarded by the activity lock
  std::shared_ptr<MessageQueue> queue;
};

// The calling thread's state, made on first use for threads the layer did
// not create.
ThreadState* CurrentThreadState();

// Makes the state of a thread about to be created by AfxBeginThread. It
// starts blocked (suspended) and its queue is already registered.
std::shared_ptr<ThreadState> NewManagedThreadState();
// Installs the state on the new thread, as its first act.
void AdoptThreadState(std::shared_ptr<ThreadState> state);
// Called by a managed thread when its procedure has returned: its queue goes
// away, so posts to it fail from now on.
void CloseThreadQueue();
// Called by a managed thread as its last act: it no longer counts as
// runnable.
void RetireThreadState();

// Finds a thread's queue; null when no such thread.
std::shared_ptr<MessageQueue> FindQueue(DWORD threadId);

// Idle accounting. Block and Wake are no-ops for unmanaged threads and
// idempotent for managed ones.
void Block(ThreadState* self);
void Wake(ThreadState* thread);
// Waits until no managed thread is runnable.
void WaitIdle();

}  // namespace platform_internal
