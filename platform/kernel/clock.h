// The millisecond clock behind timeGetTime and Sleep, with a real and a
// virtual backend.
//
// THREAD SAFETY: every member may be called from any thread. Scheduled
// callbacks run on a thread of the clock's choosing (see each backend) and
// must not call back into the clock's Advance.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/kernel/installed.h"
#include "platform/kernel/win_types.h"

class Clock {
 public:
  using TimerId = std::uint64_t;
  virtual ~Clock() = default;

  // Milliseconds, unsigned 32-bit, wrapping.
  virtual DWORD NowMs() = 0;
  // Microseconds of the same clock, not wrapping: NowUs() / 1000, taken
  // modulo 2^32, is the NowMs() of the same moment. Lock-free and without
  // allocation on the real clock, so that an engine may read it where it
  // takes its stamp.
  virtual std::uint64_t NowUs() = 0;
  virtual void SleepMs(DWORD ms) = 0;

  // Runs `callback` once, as soon as the clock has reached `dueMs`
  // (compared modulo 2^32: due when NowMs() - dueMs < 2^31). Callbacks that
  // fall due together run in the order they were scheduled.
  virtual TimerId Schedule(DWORD dueMs, std::function<void()> callback) = 0;
  // Cancels a callback that has not run yet; returns once it cannot run.
  virtual void Cancel(TimerId id) = 0;
};

// The monotonic clock of the machine. Callbacks run on the clock's own timer
// thread, one at a time.
class RealClock final : public Clock {
 public:
  RealClock();
  ~RealClock() override;
  DWORD NowMs() override;
  std::uint64_t NowUs() override;
  void SleepMs(DWORD ms) override;
  TimerId Schedule(DWORD dueMs, std::function<void()> callback) override;
  void Cancel(TimerId id) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// A clock that moves only when told. Time stands still while threads work:
// Advance moves it one millisecond at a time, and at each millisecond runs
// the callbacks due, wakes the sleepers due, and then waits until every
// thread made by AfxBeginThread is idle again (blocked in GetMessage,
// Sleep or a wait, suspended, or ended). A 20-second measurement so runs
// in a fraction of a second, in a repeatable order.
//
// SleepMs on a thread made by AfxBeginThread waits for virtual time to
// reach its end. On any other thread (a test's own, the user-interface
// thread in window tests) it advances the clock itself by that much.
// Callbacks run on the thread that advances.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(DWORD startMs = 0);
  ~VirtualClock() override;
  DWORD NowMs() override;
  // Whole milliseconds: (start + elapsed ms) x 1000.
  std::uint64_t NowUs() override;
  void SleepMs(DWORD ms) override;
  TimerId Schedule(DWORD dueMs, std::function<void()> callback) override;
  void Cancel(TimerId id) override;

  // Waits until every managed thread is idle, then steps `ms` milliseconds.
  void Advance(DWORD ms);
  // Waits for idle, then steps until `done()` holds (checked after each
  // idle point) or `limitMs` have passed; returns done().
  bool RunUntil(const std::function<bool()>& done, DWORD limitMs);
  // Waits until every managed thread is idle, without moving time.
  void WaitIdle();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// The clock that timeGetTime, Sleep and the simulated devices use: by
// default the process's RealClock; tests install a VirtualClock with
// ScopedClock (platform/kernel/installed.h).
template <>
Clock& InstalledDefault<Clock>();
inline Clock& CurrentClock() { return Installed<Clock>::Current(); }
using ScopedClock = Installed<Clock>::Scope;
