// The precise figures of one direction of a measurement, made from the
// completion time of every buffer in microseconds (audio/measurement_timing.h):
// the spread of the intervals, the gaps and bursts that tell a stalled or
// catching-up device from a card whose clock is off, and the clock's rate
// error from a line through all completions.
//
// THREAD SAFETY: pure functions on the caller's data.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr double kNominalPeriodUs = 20000.0;  // one 20 ms buffer

// An interval: the one that ends with buffer `index` (1 for the first
// interval, as the listing numbers them), `us` long.
struct TimingInterval {
  int index = 0;
  double us = 0;
};

struct TimingFigures {
  int stamps = 0;     // completion times looked at
  int intervals = 0;  // stamps - 1 (0 when fewer than 2)
  // The intervals, µs. Percentiles by nearest rank; the deviation is the
  // population's (divided by the number of intervals).
  double minUs = 0, maxUs = 0, meanUs = 0, stdDevUs = 0;
  double medianUs = 0, p99Us = 0, p999Us = 0;
  TimingInterval longestGap;  // the longest interval
  // The longest run of buffers that came back together, each less than a
  // quarter period after the one before: the number of buffers in it (0
  // when no two did) and the index of its first buffer.
  int longestBurst = 0;
  int burstStart = 0;
  // The clock's rate error in parts per million, positive when the buffers
  // came faster than nominal (as the percent error of the report). From a
  // least-squares line through completion time against buffer number; the
  // run is cut at every gap and burst, and the pieces share one slope, so
  // that a stall moves the line's offset and not its rate.
  double rateErrorPpm = 0;
  bool rateKnown = false;  // some piece held two buffers or more
  // Every interval longer than two periods, in order.
  std::vector<TimingInterval> gaps;
};

// The figures of the first `count` completion times of `us` (non-decreasing
// µs), for buffers of `periodUs` each.
TimingFigures AnalyseTiming(const std::uint64_t* us, int count, double periodUs = kNominalPeriodUs);
