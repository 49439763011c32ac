// The measurement's long intervals laid beside the machine's late
// wake-ups (platform/sound/wake_lateness.h): an interval that a late
// wake-up of a thread of the sound threads' priority overlaps was drawn
// out by the system, not by the sound device; one that the watch saw
// through with every wake-up on time came from the device or the sound
// server.
//
// THREAD SAFETY: pure functions on the caller's data.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/system/system_finding.h"
#include "audio/measurement_timing.h"
#include "platform/sound/wake_lateness.h"

// An interval is long from this much over the nominal 20 ms.
inline constexpr double kLongIntervalExcessUs = 5000.0;
// The longest ones looked at, per direction.
inline constexpr std::size_t kMostLongIntervals = 8;

struct LongInterval {
  enum class Cause {
    kUnknown,       // the watch did not see it through
    kLateWakeUp,    // a late wake-up overlaps it
    kNotTheSystem,  // watched through, every wake-up on time
  };
  bool recording = true;
  int index = 0;  // the buffer that ends it (1 for the first interval)
  double us = 0;
  std::int64_t beginNs = 0;  // its two completions, monotonic clock
  std::int64_t endNs = 0;
  Cause cause = Cause::kUnknown;
  LateWake wake;          // kLateWakeUp: the latest wake-up that overlaps it
  bool explains = false;  // that wake-up was late by half the interval's excess or more
};

// The long intervals of both directions (the longest of each, then in
// time order), each with its cause. `wake` null: every cause unknown.
std::vector<LongInterval> MatchLongIntervals(const MeasurementTiming& timing,
                                             const WakeLatenessFigures* wake);

// What the matching says, as a finding of its own ("long_intervals"); none
// when the run had no long interval. Moments count from `originNs`.
std::optional<SystemFinding> LongIntervalFinding(const std::vector<LongInterval>& intervals,
                                                 std::int64_t originNs);
