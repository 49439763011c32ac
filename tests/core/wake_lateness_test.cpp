// The wake-up lateness monitor: the figures' arithmetic on made-up
// samples, and the watching thread's life on the real clock.
#include "platform/sound/wake_lateness.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "tests/core/realtime_rights.h"

namespace {

constexpr std::int64_t kUs = 1000;
constexpr std::int64_t kMs = 1000 * kUs;

TEST(WakeLatenessRecord, PercentilesAtTheirResolution) {
  struct Case {
    const char* what;
    std::vector<std::int64_t> lateNs;
    std::int64_t median, p99, max;
  };
  std::vector<std::int64_t> ramp;  // 1..100 us
  for (int i = 1; i <= 100; ++i) ramp.push_back(i * kUs);
  std::vector<std::int64_t> tail(990, 50 * kUs);  // 1% of 7.25 ms wake-ups
  tail.insert(tail.end(), 10, 7'250 * kUs);
  const Case cases[] = {
      {"no samples", {}, 0, 0, 0},
      {"one sample", {1'234}, 1 * kUs, 1 * kUs, 1'234},
      {"a ramp: the sample at rank floor(q n)", ramp, 51 * kUs, 100 * kUs, 100 * kUs},
      {"to the microsecond below up to 2 ms",
       {1'999'999, 1'999'999},
       1'999 * kUs,
       1'999 * kUs,
       1'999'999},
      {"to the 100 us below from 2 ms",
       {2'099'999, 2'100'000},
       2'100 * kUs,
       2'100 * kUs,
       2'100'000},
      {"one slow tail", tail, 50 * kUs, 7'200 * kUs, 7'250 * kUs},
      {"beyond 100 ms: 100 ms, and the exact maximum",
       {150 * kMs},
       100 * kMs,
       100 * kMs,
       150 * kMs},
      {"early counts as on time", {-5 * kUs, 0}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WakeLatenessRecord record(kMs, 16);
    std::int64_t due = 0;
    for (std::int64_t late : c.lateNs) record.Add(due += kMs, late);
    const WakeLatenessFigures f = record.Figures();
    EXPECT_EQ(f.wakes, static_cast<std::int64_t>(c.lateNs.size()));
    EXPECT_EQ(f.medianNs, c.median);
    EXPECT_EQ(f.p99Ns, c.p99);
    EXPECT_EQ(f.maxNs, c.max);
  }
}

TEST(WakeLatenessRecord, KeepsTheWorstWithTheirMoments) {
  WakeLatenessRecord record(kMs, 0);
  // Lateness rises and falls; two of 40 us tie, the earlier stays first.
  const std::int64_t late[] = {10, 40, 5, 90, 40, 20, 70, 30, 60, 1, 80, 15};
  std::int64_t due = 0;
  for (std::int64_t l : late) record.Add(due += kMs, l * kUs);
  const WakeLatenessFigures f = record.Figures();
  ASSERT_EQ(f.worst.size(), WakeLatenessFigures::kWorst);
  const std::int64_t latest[] = {90, 80, 70, 60, 40, 40, 30, 20};
  const std::int64_t at[] = {4, 11, 7, 9, 2, 5, 8, 6};  // the due moment, in ms
  for (std::size_t i = 0; i < WakeLatenessFigures::kWorst; ++i) {
    EXPECT_EQ(f.worst[i].lateNs, latest[i] * kUs) << i;
    EXPECT_EQ(f.worst[i].dueNs, at[i] * kMs) << i;
  }
}

TEST(WakeLatenessRecord, LateWakeUpsInTimeOrderUpToItsCapacity) {
  WakeLatenessRecord record(kMs, 3);  // late from 1 ms on, room for three
  const std::int64_t late[] = {999'999,   1'000'000, 50'000,   7'000'000,
                               3'000'000, 2'000'000, 1'500'000};
  std::int64_t due = 0;
  for (std::int64_t l : late) record.Add(due += 20 * kMs, l);
  const WakeLatenessFigures f = record.Figures();
  EXPECT_EQ(f.lateThresholdNs, kMs);
  ASSERT_EQ(f.late.size(), 3u);
  EXPECT_EQ(f.late[0].dueNs, 40 * kMs);
  EXPECT_EQ(f.late[0].lateNs, 1'000'000);
  EXPECT_EQ(f.late[1].dueNs, 80 * kMs);
  EXPECT_EQ(f.late[2].dueNs, 100 * kMs);
  EXPECT_EQ(f.lateLeftOut, 2);
  EXPECT_EQ(f.maxNs, 7'000'000);  // what did not fit still counts everywhere else
  EXPECT_EQ(f.worst.front().dueNs, 80 * kMs);
}

// The run's course in slots: 100 ms each, merged in pairs when the run
// outgrows them, so that a watch of any length fits.
TEST(WakeLatenessRecord, TheCourseOfTheRunInSlots) {
  WakeLatenessRecord record(kMs, 0);
  const std::int64_t first = 5'000 * kMs;
  record.Add(first, 5 * kUs);
  record.Add(first + 150 * kMs, 9 * kUs);
  record.Add(first + 160 * kMs, 3 * kUs);
  record.Add(first + 450 * kMs, 2 * kUs);
  WakeLatenessFigures f = record.Figures();
  EXPECT_EQ(f.firstDueNs, first);
  EXPECT_EQ(f.slotNs, 100 * kMs);
  EXPECT_EQ(f.slotMaxNs, (std::vector<std::int64_t>{5 * kUs, 9 * kUs, 0, 0, 2 * kUs}));

  // The 1025th slot: every slot twice as long.
  record.Add(first + 102'400 * kMs, 7 * kUs);
  f = record.Figures();
  EXPECT_EQ(f.slotNs, 200 * kMs);
  ASSERT_EQ(f.slotMaxNs.size(), 513u);
  EXPECT_EQ(f.slotMaxNs[0], 9 * kUs);
  EXPECT_EQ(f.slotMaxNs[1], 0);
  EXPECT_EQ(f.slotMaxNs[2], 2 * kUs);
  EXPECT_EQ(f.slotMaxNs[512], 7 * kUs);
  // Far beyond: as many doublings as it takes.
  record.Add(first + 1'000'000 * kMs, 1 * kUs);
  f = record.Figures();
  EXPECT_LE(f.slotMaxNs.size(), WakeLatenessFigures::kSlots);
  EXPECT_EQ(f.slotMaxNs.front(), 9 * kUs);
  EXPECT_EQ(f.slotMaxNs.back(), 1 * kUs);
}

std::int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Sleeps until the monotonic clock has passed `ns`.
void Until(std::int64_t ns) {
  const timespec at{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

// Once Start has returned, the first moment is at most a period ahead, so
// past two periods the thread has woken at least once; every wake-up it
// recorded was due on its grid, inside the watch.
TEST(WakeLatenessMonitor, WatchesFromStartToStop) {
  WakeLatenessMonitor::Options options;
  options.periodNs = kMs;
  options.lateThresholdNs = 0;  // every wake-up is "late": the list shows them all
  options.lateCapacity = 4;
  WakeLatenessMonitor monitor(options);
  for (int watch = 0; watch < 2; ++watch) {
    SCOPED_TRACE(watch);
    const std::int64_t before = MonotonicNs();
    ASSERT_TRUE(monitor.Start());
    EXPECT_TRUE(monitor.Running());
    EXPECT_FALSE(monitor.Start());  // one at a time
    Until(MonotonicNs() + 2 * kMs);
    const WakeLatenessFigures f = monitor.Stop();
    EXPECT_FALSE(monitor.Running());
    EXPECT_EQ(f.priority, kSoundEnginePriority);
    EXPECT_EQ(f.periodNs, kMs);
    EXPECT_GE(f.wakes, 1);
    EXPECT_GT(f.startNs, before);
    EXPECT_GE(f.endNs, f.startNs);
    EXPECT_EQ(static_cast<std::int64_t>(f.late.size()) + f.lateLeftOut, f.wakes);
    for (const LateWake& w : f.late) {
      EXPECT_EQ((w.dueNs - f.startNs) % kMs, 0);
      EXPECT_LE(w.dueNs + w.lateNs, f.endNs);
    }
    EXPECT_LE(f.medianNs, f.maxNs);
    EXPECT_EQ(f.worst.front().lateNs, f.maxNs);
  }
  EXPECT_EQ(monitor.Stop().wakes, 0);  // nothing runs: empty figures
}

// Told so, the watch keeps normal priority and asks for no real time.
TEST(WakeLatenessMonitor, AtNormalPriorityWhenTold) {
  WakeLatenessMonitor::Options options;
  options.realtime = false;
  WakeLatenessMonitor monitor(options);
  ASSERT_TRUE(monitor.Start());
  Until(MonotonicNs() + 2 * kMs);
  const WakeLatenessFigures f = monitor.Stop();
  EXPECT_FALSE(f.realtime);
  EXPECT_EQ(f.priority, 0);
  EXPECT_GE(f.wakes, 1);
}

// Start and Stop from several threads at once; the destructor ends a
// watch still running.
TEST(WakeLatenessMonitor, StartAndStopFromAnyThread) {
  WakeLatenessMonitor monitor;
  std::vector<std::thread> callers;
  for (int i = 0; i < 4; ++i) {
    callers.emplace_back([&monitor, i] {
      for (int round = 0; round < 5; ++round) {
        if ((i + round) % 2 == 0) {
          monitor.Start();
        } else {
          monitor.Stop();
        }
      }
    });
  }
  for (auto& t : callers) t.join();
  WakeLatenessMonitor left;
  left.Start();
}

// Where real time is refused the thread watches at normal priority, and
// says so in its figures.
TEST(WakeLatenessMonitor, SaysWhenItRanWithoutRealTime) {
  EXPECT_EXIT(
      {
        LoseTheRightToRealtime();
        setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);  // no RealtimeKit
        WakeLatenessMonitor monitor;
        if (!monitor.Start()) std::_Exit(1);
        const WakeLatenessFigures f = monitor.Stop();
        std::_Exit(!f.realtime && f.priority == kSoundEnginePriority ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "real-time scheduling refused");
}

}  // namespace
