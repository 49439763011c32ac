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
  // The watch's median lateness: what every wake-up of the run took.
  std::int64_t MedianNs() const { return m_watch.medianNs; }
  const WakeLatenessFigures& Watch() const { return m_watch; }
  // One line for a test's output: the watch's wake-ups, their median, 99th
  // percentile and greatest lateness, and how many were late.
  std::string Summary() const;

 private:
  WakeLatenessFigures m_watch;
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
