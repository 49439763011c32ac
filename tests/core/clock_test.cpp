// The clocks: the virtual clock's deterministic stepping, and the real one.
#include "platform/kernel/clock.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/kernel/message_queue.h"
#include "platform/kernel/mm_timer.h"
#include "platform/kernel/winthread.h"

namespace {

// The test fills sleeps before the thread starts and reads wakeTimes only after waiting on the
// thread's handle, so the two threads share the log without a lock.
struct SleepLog {
  std::vector<DWORD> sleeps;
  std::vector<DWORD> wakeTimes;
};

UINT SleeperProc(LPVOID param) {
  auto* log = static_cast<SleepLog*>(param);
  for (DWORD ms : log->sleeps) {
    Sleep(ms);
    log->wakeTimes.push_back(timeGetTime());
  }
  return 0;
}

// Starts the thread suspended so that m_bAutoDelete is cleared before it can run and end.
// Otherwise the object could delete itself, and the callers' later use of m_hThread and their
// delete would touch freed memory. The caller owns the result and deletes it after the wait.
CWinThread* StartManaged(AFX_THREADPROC proc, LPVOID param) {
  CWinThread* t = AfxBeginThread(proc, param, 0, 0, CREATE_SUSPENDED);
  t->m_bAutoDelete = FALSE;
  t->ResumeThread();
  return t;
}

TEST(VirtualClock, ManagedSleepersWakeAtTheirVirtualTime) {
  VirtualClock clock(5000);
  ScopedClock installed(clock);
  SleepLog log{{18, 18, 1, 0, 40}, {}};
  CWinThread* t = StartManaged(SleeperProc, &log);
  clock.Advance(100);
  EXPECT_EQ(WaitForSingleObject(t->m_hThread, INFINITE), WAIT_OBJECT_0);
  // Running sums from 5000: the sleep of 0 adds nothing, so 5037 appears twice, and the last wake
  // is at 5077. The clock still goes on to the full 5100.
  EXPECT_EQ(log.wakeTimes, (std::vector<DWORD>{5018, 5036, 5037, 5037, 5077}));
  EXPECT_EQ(timeGetTime(), 5100u);
  delete t;
}

TEST(VirtualClock, SleepOnAnUnmanagedThreadAdvancesTime) {
  VirtualClock clock(0);
  ScopedClock installed(clock);
  Sleep(3000);
  EXPECT_EQ(timeGetTime(), 3000u);
}

TEST(VirtualClock, TimersRunInDueOrderAndWrapSafely) {
  VirtualClock clock(0xFFFFFFF0u);
  ScopedClock installed(clock);
  std::vector<int> order;
  clock.Schedule(0xFFFFFFF0u + 30, [&] { order.push_back(3); });  // wraps past zero
  clock.Schedule(0xFFFFFFF5u, [&] { order.push_back(1); });
  const auto cancelled = clock.Schedule(0xFFFFFFF6u, [&] { order.push_back(99); });
  clock.Schedule(0xFFFFFFF5u, [&] { order.push_back(2); });  // same tick: scheduling order
  // Due 240 ms before the current time. Read as a plain unsigned distance it would lie almost 2^32
  // ms ahead; the expected order, with 0 first, demands that it count as past.
  clock.Schedule(0xFFFFFF00u, [&] { order.push_back(0); });  // in the past: at once
  clock.Cancel(cancelled);
  // 29 ms leads to tick 13 after the wrap, one short of the first callback's due time of 14, so 3
  // must still be absent.
  clock.Advance(29);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  clock.Advance(1);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(timeGetTime(), 14u);  // 0xFFFFFFF0 + 30, modulo 2^32
}

// A device-like timer posts to a thread that stamps on arrival: the stamp
// equals the timer's due time, because time stands still until the thread is
// idle again.
UINT StamperProc(LPVOID param) {
  auto* stamps = static_cast<std::vector<DWORD>*>(param);
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0) > 0) stamps->push_back(timeGetTime());
  return 0;
}

TEST(VirtualClock, ThreadsWokenByATimerRunBeforeTimeMoves) {
  VirtualClock clock(100);
  ScopedClock installed(clock);
  std::vector<DWORD> stamps;
  CWinThread* t = StartManaged(StamperProc, &stamps);
  const DWORD id = t->m_nThreadID;
  for (DWORD k = 1; k <= 50; ++k) {
    clock.Schedule(100 + 20 * k, [id] { PostThreadMessage(id, WM_USER, 0, 0); });
  }
  // The last timer is due at 100 + 20 * 50 = 1100, and the run must end there, well before its
  // limit of 5000 ms.
  EXPECT_TRUE(clock.RunUntil([&] { return stamps.size() == 50; }, 5000));
  EXPECT_EQ(timeGetTime(), 1100u);
  // WM_QUIT makes GetMessage return 0, which ends the loop in StamperProc; after the wait nothing
  // writes to stamps any more.
  PostThreadMessage(id, WM_QUIT, 0, 0);
  WaitForSingleObject(t->m_hThread, INFINITE);
  for (DWORD k = 1; k <= 50; ++k) EXPECT_EQ(stamps[k - 1], 100 + 20 * k);
  delete t;
}

TEST(RealClock, RunsAScheduledCallbackOnItsTimerThread) {
  RealClock clock;
  HANDLE ran = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  clock.Schedule(clock.NowMs(), [ran] { SetEvent(ran); });
  EXPECT_EQ(WaitForSingleObject(ran, INFINITE), WAIT_OBJECT_0);
  const auto far = clock.Schedule(clock.NowMs() + 100000, [] { ADD_FAILURE(); });
  clock.Cancel(far);
  CloseHandle(ran);
}

TEST(MultimediaTimer, PeriodsAreAccepted) {
  EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
  EXPECT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
  EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
}

}  // namespace

TEST(ClockMicroseconds, VirtualClockAnswersWholeMillisecondsPastTheWrap) {
  VirtualClock clock(0xFFFFFFF0u);
  EXPECT_EQ(clock.NowUs(), 0xFFFFFFF0ull * 1000);
  // 0xFFFFFFF0 + 0x20 is 0x100000010: NowMs keeps the low 32 bits, 0x10, while NowUs carries on
  // past the wrap.
  clock.Advance(0x20);  // past the 32-bit wrap of the millisecond clock
  EXPECT_EQ(clock.NowMs(), 0x10u);
  EXPECT_EQ(clock.NowUs(), 0x100000010ull * 1000);
  EXPECT_EQ(static_cast<DWORD>(clock.NowUs() / 1000), clock.NowMs());
}

TEST(ClockMicroseconds, RealClockMicrosecondsAgreeWithItsMilliseconds) {
  RealClock clock;
  const std::uint64_t before = clock.NowUs();
  const DWORD ms = clock.NowMs();
  const std::uint64_t after = clock.NowUs();
  EXPECT_LE(before, after);
  const auto low = static_cast<DWORD>(before / 1000);
  const auto high = static_cast<DWORD>(after / 1000);
  // Differences from low stay right across a wrap: with low 0xFFFFFFFF, ms 0 and high 1 this
  // compares 1 <= 2, where comparing the values directly would fail.
  EXPECT_TRUE(ms - low <= high - low) << "the ms read lies between the two µs reads";
}
