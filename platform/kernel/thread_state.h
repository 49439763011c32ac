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
//                                           then (inside or after the lock) notify
// A thread is counted runnable again the moment a waker makes it ready, so
// the count never drops to zero while a wake-up is in flight. Block and Wake
// of one thread so always happen under the mutex of the primitive it waits
// in, one after the other; they take no lock of their own unless the count
// of runnable threads reaches zero.
//
// The queues live in slots that are never freed: a thread identifier names
// its slot, and a slot is handed to a new thread (with a new identifier)
// only after its owner has closed it. A poster finds the slot without any
// lock of the registry and checks, under the slot's own mutex, that the
// slot still belongs to the thread it posts to.
//
// THREAD SAFETY: all functions may be called from any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/kernel/win_types.h"

namespace platform_internal {

// Messages in posting order. Grows when full, and only then allocates.
class MessageRing {
 public:
  void reserve(std::size_t capacity);
  bool empty() const { return m_size == 0; }
  std::size_t size() const { return m_size; }
  void push_back(const MSG& msg);
  MSG pop_front();
  void clear();

 private:
  std::vector<MSG> m_slots;
  std::size_t m_head = 0;
  std::size_t m_size = 0;
};

struct MessageQueue {
  std::mutex mutex;
  std::condition_variable ready;
  // All guarded by `mutex`.
  DWORD owner = 0;  // the identifier of the thread whose queue it is; 0 when closed
  MessageRing messages;
  struct ThreadState* waiter = nullptr;  // the owner, while it waits in GetMessage
};

struct ThreadState {
  DWORD id = 0;
  bool managed = false;
  std::atomic<bool> blocked{false};  // see Block and Wake
  MessageQueue* queue = nullptr;     // the thread's slot; never freed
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

// The slot that the thread with this identifier has, or had; null when no
// slot could be its. Never freed: the caller locks its mutex and checks
// `owner == threadId` before it touches the messages.
MessageQueue* QueueSlot(DWORD threadId);

// Idle accounting. Block and Wake are no-ops for unmanaged threads and
// idempotent for managed ones.
void Block(ThreadState* self);
void Wake(ThreadState* thread);
// Waits until no managed thread is runnable.
void WaitIdle();

}  // namespace platform_internal
