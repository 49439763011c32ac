/*
 * Sleeps on a thread of its own to evenly spaced moments of the monotonic clock and condenses the
 * lateness of each wake-up into bounded figures. Start allocates a fresh record, launches Watch
 * and waits until it has fixed its first moment; Watch then hands Add one sample per wake-up until
 * it sees the stop flag. Stop joins the thread before reading the record and the head, so neither
 * needs a lock while the watch runs.
 */
#include "platform/sound/wake_lateness.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <future>
#include <utility>

namespace {

std::int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

timespec At(std::int64_t ns) {
  return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace

// ---------------------------------------------------------------------------
// WakeLatenessRecord

WakeLatenessRecord::WakeLatenessRecord(std::int64_t lateThresholdNs, std::size_t lateCapacity)
    : m_histogram(kFineBuckets + kCoarseBuckets + 1, 0),
      m_thresholdNs(lateThresholdNs),
      m_capacity(lateCapacity) {
  // Add never grows these past what is reserved here, so the watching thread does not allocate.
  m_worst.reserve(WakeLatenessFigures::kWorst);
  m_late.reserve(lateCapacity);
  m_slots.reserve(WakeLatenessFigures::kSlots);
}

// A lateness of 2,350 us lies 350 us past the fine range and lands in bucket 2000 + 3, whose floor
// is 2.3 ms. From 100 ms on, everything shares the last bucket, 2980.
int WakeLatenessRecord::Bucket(std::int64_t lateNs) {
  const std::int64_t us = lateNs / 1000;
  if (us < kFineBuckets) return static_cast<int>(us);
  const std::int64_t coarse = (us - kFineBuckets) / 100;
  if (coarse < kCoarseBuckets) return kFineBuckets + static_cast<int>(coarse);
  return kFineBuckets + kCoarseBuckets;
}

std::int64_t WakeLatenessRecord::BucketFloorNs(int bucket) {
  if (bucket < kFineBuckets) return static_cast<std::int64_t>(bucket) * 1000;
  return (kFineBuckets + static_cast<std::int64_t>(bucket - kFineBuckets) * 100) * 1000;
}

void WakeLatenessRecord::Add(std::int64_t dueNs, std::int64_t lateNs) {
  if (lateNs < 0) lateNs = 0;
  ++m_histogram[static_cast<std::size_t>(Bucket(lateNs))];
  ++m_count;
  m_maxNs = std::max(m_maxNs, lateNs);

  const LateWake wake{dueNs, lateNs};
  if (m_worst.size() < WakeLatenessFigures::kWorst || lateNs > m_worst.back().lateNs) {
    // Dropping the least late first keeps the list within its reserve. When the list is full, a
    // newcomer that only ties with the last entry does not get this far.
    if (m_worst.size() == WakeLatenessFigures::kWorst) m_worst.pop_back();
    // Latest first; of equal ones the earlier stays first.
    auto at =
        std::upper_bound(m_worst.begin(), m_worst.end(), lateNs,
                         [](std::int64_t late, const LateWake& w) { return late > w.lateNs; });
    m_worst.insert(at, wake);
  }
  // The course of the run: the slot of its due moment (earlier than the
  // first counts as the first).
  if (m_count == 1) m_firstDueNs = dueNs;
  const std::int64_t since = std::max<std::int64_t>(dueNs - m_firstDueNs, 0);
  // Each pass halves the slots and doubles their width until the moment fits: 250 s after the
  // first is slot 2500 at 100 ms, 1250 at 200 ms and 625 at 400 ms. Merging in place works because
  // i / 2 never passes i; an odd last slot moves down alone.
  while (since / m_slotNs >= static_cast<std::int64_t>(WakeLatenessFigures::kSlots)) {
    for (std::size_t i = 0; i < m_slots.size(); i += 2) {
      m_slots[i / 2] = std::max(m_slots[i], i + 1 < m_slots.size() ? m_slots[i + 1] : 0);
    }
    m_slots.resize((m_slots.size() + 1) / 2);
    m_slotNs *= 2;
  }
  const auto slot = static_cast<std::size_t>(since / m_slotNs);
  if (slot >= m_slots.size()) m_slots.resize(slot + 1, 0);
  m_slots[slot] = std::max(m_slots[slot], lateNs);

  if (lateNs >= m_thresholdNs) {
    if (m_late.size() < m_capacity) {
      m_late.push_back(wake);
    } else {
      ++m_lateLeftOut;
    }
  }
}

std::int64_t WakeLatenessRecord::Quantile(double q) const {
  if (m_count == 0) return 0;
  // Ranks count from 0: five samples and q = 0.5 give rank 2, the middle one. The cap keeps q = 1
  // on the last sample.
  const auto rank = std::min<std::int64_t>(
      m_count - 1, static_cast<std::int64_t>(std::floor(q * static_cast<double>(m_count))));
  std::int64_t seen = 0;
  for (std::size_t b = 0; b < m_histogram.size(); ++b) {
    seen += m_histogram[b];
    if (seen > rank) return std::min(BucketFloorNs(static_cast<int>(b)), m_maxNs);
  }
  return m_maxNs;
}

WakeLatenessFigures WakeLatenessRecord::Figures() const {
  WakeLatenessFigures f;
  f.wakes = m_count;
  f.medianNs = Quantile(0.5);
  f.p99Ns = Quantile(0.99);
  f.maxNs = m_maxNs;
  f.worst = m_worst;
  f.lateThresholdNs = m_thresholdNs;
  f.late = m_late;
  f.lateLeftOut = m_lateLeftOut;
  f.firstDueNs = m_firstDueNs;
  f.slotNs = m_slotNs;
  f.slotMaxNs = m_slots;
  return f;
}

// ---------------------------------------------------------------------------
// WakeLatenessMonitor

WakeLatenessMonitor::WakeLatenessMonitor() : WakeLatenessMonitor(Options{}) {}

WakeLatenessMonitor::WakeLatenessMonitor(Options options) : m_options(options) {}

WakeLatenessMonitor::~WakeLatenessMonitor() { Stop(); }

bool WakeLatenessMonitor::Start() {
  std::lock_guard lock(m_control);
  if (m_thread.joinable()) return false;
  m_record =
      std::make_unique<WakeLatenessRecord>(m_options.lateThresholdNs, m_options.lateCapacity);
  m_head = WakeLatenessFigures{};
  m_head.priority = m_options.realtime ? m_options.priority : 0;
  m_head.periodNs = m_options.periodNs;
  // An earlier Stop leaves the flag set, so it must be cleared before the new thread looks at it.
  m_stop.store(false);
  std::promise<void> ready;
  std::future<void> started = ready.get_future();
  m_thread = std::thread(
      [this, record = m_record.get(), head = &m_head, &ready] { Watch(*record, *head, ready); });
  started.wait();
  return true;
}

WakeLatenessFigures WakeLatenessMonitor::Stop() {
  std::lock_guard lock(m_control);
  if (!m_thread.joinable()) return {};
  m_stop.store(true);
  // The join makes the thread's writes visible here, which is why Watch can read the flag relaxed.
  m_thread.join();
  WakeLatenessFigures figures = m_record->Figures();
  figures.priority = m_head.priority;
  figures.realtime = m_head.realtime;
  figures.periodNs = m_head.periodNs;
  figures.startNs = m_head.startNs;
  figures.endNs = m_head.endNs;
  m_record.reset();
  return figures;
}

bool WakeLatenessMonitor::Running() const {
  std::lock_guard lock(m_control);
  return m_thread.joinable();
}

// On the watching thread: the record and the head are its own until Stop
// has joined it.
void WakeLatenessMonitor::Watch(WakeLatenessRecord& record, WakeLatenessFigures& head,
                                std::promise<void>& ready) {
  head.realtime = m_options.realtime && MakeThreadRealtimeForSound(m_options.priority);
  // At least 1, since the catch-up below divides by it.
  const std::int64_t period = std::max<std::int64_t>(m_options.periodNs, 1);
  std::int64_t due = MonotonicNs() + period;
  head.startNs = due;
  ready.set_value();  // the promise is the caller's, gone after this
  std::int64_t now = due;
  while (!m_stop.load(std::memory_order_relaxed)) {
    const timespec at = At(due);
    // The target is absolute, so a sleep broken by a signal resumes towards the same moment
    // without drift.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
    now = MonotonicNs();
    record.Add(due, now - due);
    // The first moment still ahead: one sample per wake-up, however many
    // moments it slept through.
    due += period;
    // With a period of 1 ms, due at 10 ms and a wake-up at 13.4 ms, due is now 11 ms; two whole
    // periods have passed since, and one more gives 14 ms. If now equals due, it still moves on by
    // one period.
    if (due <= now) due += ((now - due) / period + 1) * period;
  }
  head.endNs = now;
}
