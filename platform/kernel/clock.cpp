/*
 * Implements the clock twice over the same pair of tables: pending callbacks ordered by due time
 * and id, and an index from id to due time through which Cancel finds them. The real clock fires
 * callbacks from one timer thread that sleeps until the earliest is due. The virtual clock has no
 * thread of its own: Advance and RunUntil raise a tick counter step by step and settle each tick.
 * In both, the two tables change together under one mutex, which is released while a callback runs
 * so that the callback may schedule or cancel.
 */
#include "platform/kernel/clock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/kernel/thread_state.h"

// ---------------------------------------------------------------------------
// RealClock

struct RealClock::Impl {
  using SteadyTime = std::chrono::steady_clock::time_point;

  std::mutex mutex;
  // Shared by the timer thread, which waits for new timers or the stop, and by Cancel, which waits
  // for a callback to end; hence notify_all.
  std::condition_variable changed;
  std::map<std::pair<SteadyTime, TimerId>, std::function<void()>> timers;
  std::map<TimerId, SteadyTime> dueOf;
  TimerId nextId = 1;
  // Zero means that no callback is running; it can stand for that because ids start at 1.
  TimerId running = 0;
  std::thread::id timerThreadId;
  bool stopping = false;
  std::thread thread;

  void Run() {
    std::unique_lock lock(mutex);
    while (!stopping) {
      if (timers.empty()) {
        changed.wait(lock);
        continue;
      }
      auto first = timers.begin();
      if (std::chrono::steady_clock::now() < first->first.first) {
        // A copy: the wait reads the time again after it, and a Cancel in
        // between may have erased the timer that holds it.
        const SteadyTime due = first->first.first;
        // Waking proves nothing: an earlier timer may have come, this one may be cancelled, or the
        // clock may be stopping. The loop therefore looks at everything again.
        changed.wait_until(lock, due);
        continue;
      }
      const TimerId id = first->first.second;
      auto callback = std::move(first->second);
      // Both entries go before the unlock, and running is set in the same locked stretch, so
      // Cancel sees the timer either as pending or as running, with no gap between.
      timers.erase(first);
      dueOf.erase(id);
      running = id;
      lock.unlock();
      callback();
      lock.lock();
      running = 0;
      changed.notify_all();
    }
  }
};

RealClock::RealClock() : m_impl(std::make_unique<Impl>()) {}

// Lets a running callback finish and drops the pending ones unrun. The mutex must be free again
// before the join, since Run needs it to see the flag and leave.
RealClock::~RealClock() {
  {
    std::lock_guard lock(m_impl->mutex);
    m_impl->stopping = true;
    m_impl->changed.notify_all();
  }
  if (m_impl->thread.joinable()) m_impl->thread.join();
}

DWORD RealClock::NowMs() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  // The cast keeps the low 32 bits: 4294967301 ms reads as 5.
  return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

std::uint64_t RealClock::NowUs() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

void RealClock::SleepMs(DWORD ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

Clock::TimerId RealClock::Schedule(DWORD dueMs, std::function<void()> callback) {
  // The signed difference survives the wrap: at 0xFFFFFFF0 a due time of 0x10 gives 32 ms ahead. A
  // due time already past gives a negative value and is treated as due now.
  const auto delta = static_cast<std::int32_t>(dueMs - NowMs());
  const auto due =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(delta > 0 ? delta : 0);
  std::lock_guard lock(m_impl->mutex);
  // The timer thread starts with the first timer. Run blocks on the mutex held here, so it sees
  // the thread id and the new timer already in place.
  if (!m_impl->thread.joinable()) {
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->Run(); });
    m_impl->timerThreadId = m_impl->thread.get_id();
  }
  const TimerId id = m_impl->nextId++;
  m_impl->timers.emplace(std::make_pair(due, id), std::move(callback));
  m_impl->dueOf[id] = due;
  m_impl->changed.notify_all();
  return id;
}

void RealClock::Cancel(TimerId id) {
  std::unique_lock lock(m_impl->mutex);
  auto it = m_impl->dueOf.find(id);
  if (it != m_impl->dueOf.end()) {
    m_impl->timers.erase(std::make_pair(it->second, id));
    m_impl->dueOf.erase(it);
    return;
  }
  // Running now on the timer thread: wait for it, unless this is that thread.
  if (std::this_thread::get_id() == m_impl->timerThreadId) return;
  // An id that has finished or was never given out passes at once.
  m_impl->changed.wait(lock, [&] { return m_impl->running != id; });
}

// ---------------------------------------------------------------------------
// VirtualClock

struct VirtualClock::Impl {
  // Lives on the sleeping thread's stack. The table holds only a pointer, which Settle removes
  // before setting woken; the sleeper cannot return before it gets the mutex back.
  struct Sleeper {
    platform_internal::ThreadState* thread;
    bool woken = false;
  };

  std::mutex mutex;
  std::condition_variable woke;
  const DWORD start;
  std::uint64_t ticks = 0;  // milliseconds since start, never wrapping
  TimerId nextId = 1;
  std::map<std::pair<std::uint64_t, TimerId>, std::function<void()>> timers;
  std::map<TimerId, std::uint64_t> dueOf;
  std::multimap<std::uint64_t, Sleeper*> sleepers;
  std::mutex advancing;  // one advancing thread at a time

  explicit Impl(DWORD s) : start(s) {}
  DWORD Now() const { return static_cast<DWORD>(start + ticks); }

  // Runs what is due at the current tick: the device callbacks first, until
  // the threads they woke are idle; then the sleepers, likewise. Repeats
  // while callbacks schedule more work for the same tick.
  void Settle() {
    // One callback per pass, with a wait for idle before the next, so threads set going by one
    // callback come to rest before another runs. Sleepers are looked at only when no callback is
    // due, and all those due wake together.
    for (;;) {
      platform_internal::WaitIdle();
      std::unique_lock lock(mutex);
      auto first = timers.begin();
      if (first != timers.end() && first->first.first <= ticks) {
        const TimerId id = first->first.second;
        auto callback = std::move(first->second);
        timers.erase(first);
        dueOf.erase(id);
        lock.unlock();
        callback();
        continue;
      }
      bool wokeAny = false;
      while (!sleepers.empty() && sleepers.begin()->first <= ticks) {
        Sleeper* sleeper = sleepers.begin()->second;
        sleepers.erase(sleepers.begin());
        sleeper->woken = true;
        platform_internal::Wake(sleeper->thread);
        wokeAny = true;
      }
      if (!wokeAny) return;
      woke.notify_all();
    }
  }
};

VirtualClock::VirtualClock(DWORD startMs) : m_impl(std::make_unique<Impl>(startMs)) {}
VirtualClock::~VirtualClock() = default;

DWORD VirtualClock::NowMs() {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->Now();
}

std::uint64_t VirtualClock::NowUs() {
  std::lock_guard lock(m_impl->mutex);
  // Adds in 64 bits, so it does not wrap with NowMs: start 4294967295 plus 1 tick gives
  // 4294967296000, while NowMs reads 0.
  return (static_cast<std::uint64_t>(m_impl->start) + m_impl->ticks) * 1000u;
}

void VirtualClock::SleepMs(DWORD ms) {
  auto* self = platform_internal::CurrentThreadState();
  if (!self->managed) {
    // The calling thread must not already be advancing the clock, as it is inside a callback:
    // Advance takes a mutex that cannot be locked twice.
    Advance(ms);
    return;
  }
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  Impl::Sleeper sleeper{self};
  std::unique_lock lock(m_impl->mutex);
  m_impl->sleepers.emplace(m_impl->ticks + ms, &sleeper);
  while (!sleeper.woken) {
    // Marked blocked again on each pass, with the mutex held from the entry in the table until the
    // wait, so Settle cannot wake the sleeper in between.
    platform_internal::Block(self);
    m_impl->woke.wait(lock);
  }
}

Clock::TimerId VirtualClock::Schedule(DWORD dueMs, std::function<void()> callback) {
  std::lock_guard lock(m_impl->mutex);
  const auto delta = static_cast<std::int32_t>(dueMs - m_impl->Now());
  const std::uint64_t due = m_impl->ticks + (delta > 0 ? static_cast<std::uint64_t>(delta) : 0);
  const TimerId id = m_impl->nextId++;
  m_impl->timers.emplace(std::make_pair(due, id), std::move(callback));
  m_impl->dueOf[id] = due;
  return id;
}

void VirtualClock::Cancel(TimerId id) {
  std::lock_guard lock(m_impl->mutex);
  auto it = m_impl->dueOf.find(id);
  if (it == m_impl->dueOf.end()) return;
  m_impl->timers.erase(std::make_pair(it->second, id));
  m_impl->dueOf.erase(it);
}

void VirtualClock::Advance(DWORD ms) {
  std::lock_guard advancing(m_impl->advancing);
  // Work due at the current tick runs before time moves, so Advance(0) still settles once and
  // Advance(3) settles four times.
  m_impl->Settle();
  for (DWORD i = 0; i < ms; ++i) {
    {
      std::lock_guard lock(m_impl->mutex);
      ++m_impl->ticks;
    }
    m_impl->Settle();
  }
}

bool VirtualClock::RunUntil(const std::function<bool()>& done, DWORD limitMs) {
  std::lock_guard advancing(m_impl->advancing);
  m_impl->Settle();
  // The condition is called without the state mutex, so it may read this clock. A limit of 0
  // settles once and then tests it.
  for (DWORD i = 0; i < limitMs && !done(); ++i) {
    {
      std::lock_guard lock(m_impl->mutex);
      ++m_impl->ticks;
    }
    m_impl->Settle();
  }
  return done();
}

// Runs no due callbacks and wakes no sleepers.
void VirtualClock::WaitIdle() { platform_internal::WaitIdle(); }

// ---------------------------------------------------------------------------
// The installed clock

namespace {

// Built on first use, which the language makes thread-safe.
Clock& RealClockInstance() {
  static RealClock clock;
  return clock;
}

}  // namespace

template <>
Clock& InstalledDefault<Clock>() {
  return RealClockInstance();
}
