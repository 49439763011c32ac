// How late the operating system wakes a thread of the sound threads'
// priority, measured beside a measurement: a thread of its own sleeps to
// absolute moments of the monotonic clock, one period apart (1 ms unless
// told), and records how late each wake-up came, as a cyclic latency
// tester does. Whatever keeps such a thread off its CPU (a driver's long
// interrupt, a CPU waking from a deep sleep state, a thread of higher
// priority, no real-time scheduling at all) shows in its figures, and the
// moments of the late wake-ups can be laid beside the measurement's own
// long intervals.
//
// The thread asks for real-time scheduling as the sound threads do
// (MakeThreadRealtimeForSound, so it runs on their CPU), unless told to
// run at normal priority, and records whether it got it. It always reads the real monotonic clock
// (CLOCK_MONOTONIC, the steady clock the real Clock and the timing record
// read), never the installed Clock: what it measures is the machine.
//
// A wake-up that comes later than the next moment or more is one sample,
// not one per moment it slept through: the thread then waits for the
// first moment still ahead. Memory is bounded and taken before the thread
// starts (WakeLatenessRecord below); the thread allocates nothing while it
// runs.
//
// THREAD SAFETY: Start and Stop may be called from any thread, also at the
// same time (one waits for the other); a Start while a watch runs and a
// Stop while none does change nothing. The watching thread alone writes
// the figures while it runs; Stop hands them over after it has ended.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sound/realtime.h"

// One wake-up: the moment it was due (ns of the monotonic clock) and how
// much later it came (ns).
struct LateWake {
  std::int64_t dueNs = 0;
  std::int64_t lateNs = 0;
};

// The figures of one watch.
struct WakeLatenessFigures {
  int priority = 0;           // the priority asked for
  bool realtime = false;      // the thread got it (else: normal priority)
  std::int64_t periodNs = 0;  // between the moments it slept to
  std::int64_t startNs = 0;   // the first moment and the last wake-up
  std::int64_t endNs = 0;
  std::int64_t wakes = 0;  // samples
  // Of the samples' lateness: median and 99th percentile (the sample at
  // rank floor(q * wakes) in order, to the microsecond below up to 2 ms
  // and to the 100 us below up to 100 ms; above, 100 ms), and the exact
  // greatest. Zero without samples.
  std::int64_t medianNs = 0;
  std::int64_t p99Ns = 0;
  std::int64_t maxNs = 0;
  std::vector<LateWake> worst;  // the latest wake-ups, latest first (at most kWorst)
  // Every wake-up at least `lateThresholdNs` late, in time order, up to the
  // record's capacity; `lateLeftOut` counts those that did not fit.
  std::int64_t lateThresholdNs = 0;
  std::vector<LateWake> late;
  std::int64_t lateLeftOut = 0;
  // The run in slots of `slotNs` from `firstDueNs` on: the greatest
  // lateness of the wake-ups due in each (0 where none was due). Slots
  // begin at 100 ms and double, pairs merged, whenever the run outgrows
  // kSlots of them.
  std::int64_t firstDueNs = 0;
  std::int64_t slotNs = 0;
  std::vector<std::int64_t> slotMaxNs;

  static constexpr std::size_t kWorst = 8;
  static constexpr std::size_t kSlots = 1024;
  static constexpr std::int64_t kFirstSlotNs = 100'000'000;
};

// The arithmetic of the figures over samples, in bounded memory: a
// histogram for the percentiles, the kWorst latest wake-ups, the late ones
// up to a capacity given at construction, and the slots of the run's
// course (all memory taken at construction).
//
// THREAD SAFETY: none; one thread adds, and reads after.
class WakeLatenessRecord {
 public:
  WakeLatenessRecord(std::int64_t lateThresholdNs, std::size_t lateCapacity);

  // A wake-up due at `dueNs` that came `lateNs` late (negative counts as 0).
  void Add(std::int64_t dueNs, std::int64_t lateNs);
  // The figures so far; priority, realtime, period, start and end are the
  // caller's to fill.
  WakeLatenessFigures Figures() const;

 private:
  static constexpr int kFineBuckets = 2000;   // 1 us each, to 2 ms
  static constexpr int kCoarseBuckets = 980;  // 100 us each, to 100 ms
  static int Bucket(std::int64_t lateNs);
  static std::int64_t BucketFloorNs(int bucket);
  std::int64_t Quantile(double q) const;

  std::vector<std::int64_t> m_histogram;  // fine, coarse, then one for the rest
  std::int64_t m_count = 0;
  std::int64_t m_maxNs = 0;
  std::vector<LateWake> m_worst;  // latest first, at most kWorst
  std::int64_t m_thresholdNs;
  std::size_t m_capacity;
  std::vector<LateWake> m_late;
  std::int64_t m_lateLeftOut = 0;
  std::int64_t m_firstDueNs = 0;
  std::int64_t m_slotNs = WakeLatenessFigures::kFirstSlotNs;
  std::vector<std::int64_t> m_slots;
};

class WakeLatenessMonitor {
 public:
  struct Options {
    int priority = kSoundEnginePriority;
    // False: the thread keeps normal priority (priority 0 in the figures),
    // and measures what the machine adds to threads of normal priority,
    // such as a sound server's or a plugin's.
    bool realtime = true;
    std::int64_t periodNs = 1'000'000;
    std::int64_t lateThresholdNs = 1'000'000;
    std::size_t lateCapacity = 4096;
  };

  WakeLatenessMonitor();
  explicit WakeLatenessMonitor(Options options);
  ~WakeLatenessMonitor();  // stops the thread if it runs
  WakeLatenessMonitor(const WakeLatenessMonitor&) = delete;
  WakeLatenessMonitor& operator=(const WakeLatenessMonitor&) = delete;

  // Starts a new watch with empty figures and returns once its thread has
  // asked for its priority and set its first moment: the watch covers
  // what the caller does next. False if one runs already.
  bool Start();
  // Ends the watch, waits for its thread (at most a period and the
  // thread's own lateness) and returns its figures; empty figures if none
  // was running.
  WakeLatenessFigures Stop();
  bool Running() const;

 private:
  void Watch(WakeLatenessRecord& record, WakeLatenessFigures& head, std::promise<void>& ready);

  const Options m_options;
  mutable std::mutex m_control;  // guards the members below
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::unique_ptr<WakeLatenessRecord> m_record;
  WakeLatenessFigures m_head;  // priority, realtime, period, start, end
};
