// What the machine itself added to a run on the test card: how late it woke
// a thread of the sound threads' priority on their CPU, watched throughout
// the run (platform/sound/wake_lateness.h), and so how late any stamper on
// that machine, however perfect, would have stamped a buffer completed at
// a given moment.
//
// A wake-up due at d that came l late means that the CPU was not to be had
// from some moment after the watch's wake-up before (d - period at the
// earliest) until d + l: a thread due anywhere in that stretch, such as the
// device thread at a completion, woke at d + l at the latest. A stretch
// shorter than the watch's period can fall between two of its wake-ups
// unseen; it moves a stamp by less than a millisecond.
#pragma once

#include <chrono>
#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "platform/sound/wake_lateness.h"

namespace testcard {

// The watch the truth checks run beside a measurement: every wake-up
// 0.2 ms late or more is kept with its moment (a run of 50 s has fewer
// wake-ups than the record's room).
WakeLatenessMonitor::Options TruthWatchOptions();

// The program's own hand-over from a device thread's wake-up to its stamp
// at the 99th percentile (docs/performance.md).
inline constexpr std::int64_t kProgramHandOverNs = 100'000;

class MachineLateness {
 public:
  // A machine that woke every thread on time.
  MachineLateness() = default;
  explicit MachineLateness(WakeLatenessFigures watch);

  // How much later than `dueNs` a thread due then woke at the latest
  // (0 where no late wake-up of the watch covers that moment).
  std::int64_t DelayNs(std::int64_t dueNs) const;
  // The greatest lateness of the late wake-ups whose stretch (from a
  // period before the wake-up was due until it came) overlaps the span
  // from `fromNs` to `toNs`: the most the machine kept a thread waiting
  // during that span (0 where it kept none).
  std::int64_t GreatestNs(std::int64_t fromNs, std::int64_t toNs) const;
  // The watch's median lateness: what every wake-up of the run took.
  std::int64_t MedianNs() const { return m_watch.medianNs; }
  const WakeLatenessFigures& Watch() const { return m_watch; }
  // One line for a test's output: the watch's wake-ups, their median, 99th
  // percentile and greatest lateness, and how many were late.
  std::string Summary() const;

 private:
  WakeLatenessFigures m_watch;
};

// Two watches beside a test on real sound, from construction until Stop:
// one at the sound threads' real-time priority on their CPU, one at normal
// priority as a sound server's, a plugin's or the test's own receiving
// thread runs. A check of a moment on real sound allows for the greater of
// what the two saw the machine add around it.
//
// THREAD SAFETY: none; construction, Stop and the questions on one thread.
class MachineWatch {
 public:
  MachineWatch();
  ~MachineWatch();
  MachineWatch(const MachineWatch&) = delete;
  MachineWatch& operator=(const MachineWatch&) = delete;

  // Ends both watches (once; later calls change nothing).
  void Stop();
  // What the machine added from `from` to `to`, in ms, after Stop.
  double GreatestMs(std::chrono::steady_clock::time_point from,
                    std::chrono::steady_clock::time_point to) const;
  // Both watches' summaries, for a test's output, after Stop.
  std::string Summary() const;

 private:
  WakeLatenessMonitor m_realtime;
  WakeLatenessMonitor m_normal;
  bool m_stopped = false;
  MachineLateness m_realtimeSeen, m_normalSeen;
};

// The constant lag at which an ideal stamper on this machine is still the
// truth for the program: the machine's median wake-up during the run, and
// the program's hand-over after it.
inline std::int64_t TruthLagNs(const MachineLateness& machine) {
  return machine.MedianNs() + kProgramHandOverNs;
}

// The watch as text, for a watch kept by another process: one "name value"
// line a figure and one "late DUE_NS LATE_NS" line a late wake-up.
void WriteWatch(std::ostream& out, const WakeLatenessFigures& watch);
// What WriteWatch wrote; nothing if the text holds no watch.
std::optional<WakeLatenessFigures> ReadWatch(std::istream& in);

}  // namespace testcard
