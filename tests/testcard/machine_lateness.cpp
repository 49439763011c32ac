/*
 * Turns the figures of a wake-up watch into answers about how late the machine made threads around
 * a given moment. The constructor sorts the late wake-ups by due moment, and DelayNs and
 * GreatestNs rely on that order to stop early. MachineWatch runs two monitors from construction
 * and answers from the figures Stop takes from them, so Stop must come before its questions.
 * WriteWatch and ReadWatch carry the same figures through a stream as text.
 */
#include "tests/testcard/machine_lateness.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <utility>

namespace testcard {

WakeLatenessMonitor::Options TruthWatchOptions() {
  WakeLatenessMonitor::Options options;
  options.lateThresholdNs = 200'000;
  options.lateCapacity = 65'536;
  return options;
}

MachineLateness::MachineLateness(WakeLatenessFigures watch) : m_watch(std::move(watch)) {
  std::sort(m_watch.late.begin(), m_watch.late.end(),
            [](const LateWake& a, const LateWake& b) { return a.dueNs < b.dueNs; });
}

std::int64_t MachineLateness::DelayNs(std::int64_t dueNs) const {
  // A period of zero or less counts as 1 ns, so the search still reaches past the moment.
  const std::int64_t period = std::max<std::int64_t>(m_watch.periodNs, 1);
  // The late wake-ups due no later than a period after the moment; of those
  // the stretches that still held the CPU at the moment. A wake-up the watch
  // slept through ends a stretch after which the next one begins, so the
  // stretches' ends grow with their due moments.
  auto it = std::upper_bound(m_watch.late.begin(), m_watch.late.end(), dueNs + period,
                             [](std::int64_t t, const LateWake& w) { return t < w.dueNs; });
  std::int64_t delay = 0;
  // Walks back from the latest candidate. With a period of 1 ms and a wake-up due at 100 ms that
  // came 5 ms late, asking for 99 ms gives 105 - 99 = 6 ms; 98.9 ms gives 0, because 98.9 + 1
  // falls short of 100.
  while (it != m_watch.late.begin()) {
    --it;
    const std::int64_t end = it->dueNs + it->lateNs;
    if (end < dueNs) break;
    delay = std::max(delay, end - dueNs);
  }
  return delay;
}

std::int64_t MachineLateness::GreatestNs(std::int64_t fromNs, std::int64_t toNs) const {
  const std::int64_t period = std::max<std::int64_t>(m_watch.periodNs, 1);
  std::int64_t greatest = 0;
  for (const LateWake& w : m_watch.late) {
    if (w.dueNs - period > toNs) break;  // in order of their due moments
    // Touching is enough, and the full lateness counts, not the overlapping part: a stretch from
    // 99 to 105 ms gives its 5 ms to a span ending at 99 ms.
    if (w.dueNs + w.lateNs >= fromNs) greatest = std::max(greatest, w.lateNs);
  }
  return greatest;
}

MachineWatch::MachineWatch()
    : m_normal([] {
        WakeLatenessMonitor::Options options;
        options.realtime = false;
        return options;
      }()) {
  m_realtime.Start();
  m_normal.Start();
}

MachineWatch::~MachineWatch() { Stop(); }

void MachineWatch::Stop() {
  // The destructor comes here again after an explicit Stop; returning keeps the figures already
  // taken.
  if (m_stopped) return;
  m_stopped = true;
  // Until these assignments both members hold no late wake-ups, so GreatestMs would answer 0.
  m_realtimeSeen = MachineLateness(m_realtime.Stop());
  m_normalSeen = MachineLateness(m_normal.Stop());
}

double MachineWatch::GreatestMs(std::chrono::steady_clock::time_point from,
                                std::chrono::steady_clock::time_point to) const {
  const auto ns = [](std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  };
  // The larger of the two counts, not their sum: 2'000'000 and 3'000'000 ns give 3.0 ms.
  return std::max(m_realtimeSeen.GreatestNs(ns(from), ns(to)),
                  m_normalSeen.GreatestNs(ns(from), ns(to))) /
         1e6;
}

std::string MachineWatch::Summary() const {
  return m_realtimeSeen.Summary() + "\n" + m_normalSeen.Summary();
}

std::string MachineLateness::Summary() const {
  const WakeLatenessFigures& w = m_watch;
  char line[256];
  // The late count includes wake-ups that were not kept: 3 kept and 2 left out print as 5.
  std::snprintf(line, sizeof line,
                "the machine beside the run: %lld wake-ups every %.1f ms at %s priority, late by "
                "%.0f us at the median, %.0f us at the 99th percentile, %.2f ms at most; %zu late "
                "by %.1f ms or more",
                static_cast<long long>(w.wakes), w.periodNs / 1e6,
                w.realtime ? "real-time" : "normal", w.medianNs / 1e3, w.p99Ns / 1e3, w.maxNs / 1e6,
                w.late.size() + static_cast<std::size_t>(w.lateLeftOut), w.lateThresholdNs / 1e6);
  std::string text = line;
  if (w.lateLeftOut > 0)
    text += " (" + std::to_string(w.lateLeftOut) + " of them not kept: the allowance misses those)";
  return text;
}

void WriteWatch(std::ostream& out, const WakeLatenessFigures& w) {
  out << "watch_priority " << w.priority << "\nwatch_realtime " << (w.realtime ? 1 : 0)
      << "\nwatch_period_ns " << w.periodNs << "\nwatch_start_ns " << w.startNs << "\nwatch_end_ns "
      << w.endNs << "\nwatch_wakes " << w.wakes << "\nwatch_median_ns " << w.medianNs
      << "\nwatch_p99_ns " << w.p99Ns << "\nwatch_max_ns " << w.maxNs
      << "\nwatch_late_threshold_ns " << w.lateThresholdNs << "\nwatch_late_left_out "
      << w.lateLeftOut << "\n";
  for (const LateWake& l : w.late) out << "late " << l.dueNs << " " << l.lateNs << "\n";
}

std::optional<WakeLatenessFigures> ReadWatch(std::istream& in) {
  WakeLatenessFigures w;
  bool any = false;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name;
    if (!(fields >> name)) continue;
    // Taken before the single-value lines because it carries two numbers; a line lacking either is
    // dropped.
    if (name == "late") {
      LateWake l;
      if (fields >> l.dueNs >> l.lateNs) w.late.push_back(l);
      continue;
    }
    std::int64_t value = 0;
    if (!(fields >> value)) continue;
    // A name followed by a number makes a watch; late lines alone do not.
    any = true;
    if (name == "watch_priority") w.priority = static_cast<int>(value);
    if (name == "watch_realtime") w.realtime = value != 0;
    if (name == "watch_period_ns") w.periodNs = value;
    if (name == "watch_start_ns") w.startNs = value;
    if (name == "watch_end_ns") w.endNs = value;
    if (name == "watch_wakes") w.wakes = value;
    if (name == "watch_median_ns") w.medianNs = value;
    if (name == "watch_p99_ns") w.p99Ns = value;
    if (name == "watch_max_ns") w.maxNs = value;
    if (name == "watch_late_threshold_ns") w.lateThresholdNs = value;
    if (name == "watch_late_left_out") w.lateLeftOut = value;
  }
  if (!any) return std::nullopt;
  return w;
}

}  // namespace testcard
