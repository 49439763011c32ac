#include "platform/kernel/thread_state.h"

#include <deque>
#include <exception>

namespace platform_internal {

// ---------------------------------------------------------------------------
// MessageRing

namespace {
constexpr std::size_t kInitialMessages = 64;
}

void MessageRing::reserve(std::size_t capacity) {
  if (m_slots.size() >= capacity) return;
  std::vector<MSG> larger(capacity);
  for (std::size_t i = 0; i < m_size; ++i) larger[i] = m_slots[(m_head + i) % m_slots.size()];
  m_slots.swap(larger);
  m_head = 0;
}

void MessageRing::push_back(const MSG& msg) {
  if (m_size == m_slots.size()) reserve(m_slots.empty() ? kInitialMessages : m_slots.size() * 2);
  m_slots[(m_head + m_size) % m_slots.size()] = msg;
  ++m_size;
}

MSG MessageRing::pop_front() {
  const MSG msg = m_slots[m_head];
  m_head = (m_head + 1) % m_slots.size();
  --m_size;
  return msg;
}

void MessageRing::clear() {
  m_head = 0;
  m_size = 0;
}

// ---------------------------------------------------------------------------
// The registry of queue slots

namespace {

// A thread identifier is the slot's index in its low bits and the slot's
// generation (how often it was handed out) above them, so an identifier is
// not reused until its slot has gone round the whole generation range.
constexpr unsigned kIndexBits = 16;
constexpr DWORD kIndexMask = (DWORD{1} << kIndexBits) - 1;
constexpr std::size_t kChunkSlots = 256;
constexpr std::size_t kChunks = (std::size_t{1} << kIndexBits) / kChunkSlots;

struct Chunk {
  MessageQueue slots[kChunkSlots];
};

// Never destroyed: detached threads may still end while the process exits,
// and a poster may hold a slot of a thread that has just ended.
struct Registry {
  std::atomic<Chunk*> chunks[kChunks] = {};
  std::mutex mutex;  // taken to hand out and give back slots, never to post
  std::size_t used = 0;
  std::deque<DWORD> free;  // indices, the longest-free first
  std::vector<DWORD> generation = std::vector<DWORD>(std::size_t{1} << kIndexBits, 0);
};
Registry& R() {
  static auto* registry = new Registry();
  return *registry;
}

MessageQueue* SlotAt(Registry& r, DWORD index) {
  Chunk* chunk = r.chunks[index / kChunkSlots].load(std::memory_order_acquire);
  return chunk ? &chunk->slots[index % kChunkSlots] : nullptr;
}

// Hands out a slot; returns its new owner's identifier.
DWORD OpenSlot(MessageQueue** slot) {
  Registry& r = R();
  std::lock_guard lock(r.mutex);
  DWORD index;
  if (!r.free.empty()) {
    index = r.free.front();
    r.free.pop_front();
  } else {
    if (r.used > kIndexMask) std::terminate();  // 65536 threads alive at once
    index = static_cast<DWORD>(r.used++);
    auto& chunk = r.chunks[index / kChunkSlots];
    if (!chunk.load(std::memory_order_relaxed)) {
      chunk.store(new Chunk(), std::memory_order_release);
    }
  }
  // Generations run from 1, so no identifier is 0.
  DWORD& generation = r.generation[index];
  generation = generation % (0xFFFFFFFFu >> kIndexBits) + 1;
  const DWORD id = (generation << kIndexBits) | index;
  MessageQueue* queue = SlotAt(r, index);
  {
    std::lock_guard queueLock(queue->mutex);
    queue->owner = id;
    queue->messages.clear();
    queue->messages.reserve(kInitialMessages);
    queue->waiter = nullptr;
  }
  *slot = queue;
  return id;
}

void CloseSlot(DWORD id) {
  Registry& r = R();
  MessageQueue* queue = SlotAt(r, id & kIndexMask);
  {
    std::lock_guard queueLock(queue->mutex);
    if (queue->owner != id) return;  // closed already
    queue->owner = 0;
    queue->messages.clear();
    queue->waiter = nullptr;
  }
  std::lock_guard lock(r.mutex);
  r.free.push_back(id & kIndexMask);
}

// ---------------------------------------------------------------------------
// Idle accounting

// Never destroyed: detached threads may still retire while the process
// exits.
struct Activity {
  std::atomic<int> runnable{0};
  std::mutex mutex;  // only to wait for, and announce, a count of zero
  std::condition_variable idle;
};
Activity& A() {
  static auto* activity = new Activity();
  return *activity;
}

std::shared_ptr<ThreadState> MakeState(bool managed) {
  auto state = std::make_shared<ThreadState>();
  state->managed = managed;
  state->blocked = managed;  // a new managed thread is suspended until resumed
  state->id = OpenSlot(&state->queue);
  return state;
}

// Owns the calling thread's state; an unmanaged thread's queue goes away
// when the thread ends.
struct Holder {
  std::shared_ptr<ThreadState> state;
  ~Holder() {
    if (state && !state->managed) CloseSlot(state->id);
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
  if (t_holder.state) CloseSlot(t_holder.state->id);
}

void RetireThreadState() { Block(t_holder.state.get()); }

MessageQueue* QueueSlot(DWORD threadId) {
  if (threadId == 0) return nullptr;
  return SlotAt(R(), threadId & kIndexMask);
}

void Block(ThreadState* self) {
  if (!self || !self->managed) return;
  if (self->blocked.exchange(true)) return;
  Activity& a = A();
  if (a.runnable.fetch_sub(1) == 1) {
    std::lock_guard lock(a.mutex);
    a.idle.notify_all();
  }
}

void Wake(ThreadState* thread) {
  if (!thread || !thread->managed) return;
  if (!thread->blocked.exchange(false)) return;
  A().runnable.fetch_add(1);
}

void WaitIdle() {
  Activity& a = A();
  std::unique_lock lock(a.mutex);
  a.idle.wait(lock, [&] { return a.runnable.load() == 0; });
}

}  // namespace platform_internal
