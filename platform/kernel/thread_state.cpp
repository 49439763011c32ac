#include "platform/kernel/thread_state.h"

#include <atomic>
#include <unordered_map>

namespace platform_internal {
namespace {

std::atomic<DWORD> g_nextThreadId{1000};

std::mutex g_queuesMutex;
std::unordered_map<DWORD, std::shared_ptr<MessageQueue>>& Queues() {
  static auto* queues = new std::unordered_map<DWORD, std::shared_ptr<MessageQueue>>();
  return *queues;
}

// Never destroyed: detached threads may still retire while the process
// exits.
struct Activity {
  std::mutex mutex;
  std::condition_variable idle;
  int runnable = 0;
};
Activity& A() {
  static auto* activity = new Activity();
  return *activity;
}

std::shared_ptr<ThreadState> MakeState(bool managed) {
  auto state = std::make_shared<ThreadState>();
  state->id = g_nextThreadId.fetch_add(1);
  state->managed = managed;
  state->blocked = managed;  // a new managed thread is suspended until resumed
  state->queue = std::make_shared<MessageQueue>();
  std::lock_guard lock(g_queuesMutex);
  Queues()[state->id] = state->queue;
  return state;
}

void Unregister(DWORD id) {
  std::lock_guard lock(g_queuesMutex);
  Queues().erase(id);
}

// Owns the calling thread's state; an unmanaged thread's queue goes away
// when the thread ends.
struct Holder {
  std::shared_ptr<ThreadState> state;
  ~Holder() {
    if (state && !state->managed) Unregister(state->id);
  }
};
thread_local Holder t_holder;

}  // namespace

ThreadState* CurrentThreadState() {
  if (!t_holder.state) t_holder.state = MakeState(false);
  return t_holder.state.get();
}

std::shared_ptr<ThreadState> NewManagedThreadState() { return MakeState(true); }

void AdoptThreadState(std::shared_ptr<ThreadState> state) { t_holder.state = std::move(state); }

void CloseThreadQueue() {
  if (t_holder.state) Unregister(t_holder.state->id);
}

void RetireThreadState() { Block(t_holder.state.get()); }

std::shared_ptr<MessageQueue> FindQueue(DWORD threadId) {
  std::lock_guard lock(g_queuesMutex);
  auto it = Queues().find(threadId);
  return it == Queues().end() ? nullptr : it->second;
}

void Block(ThreadState* self) {
  if (!self || !self->managed) return;
  Activity& a = A();
  std::lock_guard lock(a.mutex);
  if (self->blocked) return;
  self->blocked = true;
  if (--a.runnable == 0) a.idle.notify_all();
}

void Wake(ThreadState* thread) {
  if (!thread || !thread->managed) return;
  Activity& a = A();
  std::lock_guard lock(a.mutex);
  if (!thread->blocked) return;
  thread->blocked = false;
  ++a.runnable;
}

void WaitIdle() {
  Activity& a = A();
  std::unique_lock lock(a.mutex);
  a.idle.wait(lock, [&] { return a.runnable == 0; });
}

}  // namespace platform_internal
