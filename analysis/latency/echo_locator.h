// Where a probe lies in a stretch of capture: the peak of their
// cross-correlation (either sign: a path may invert), placed between the
// frames by a parabola through the eighth-frame correlation around it, and
// how sure that is: the peak over the correlation's noise floor, the RMS of
// the correlation at the other lags (more than a probe's length from the
// peak), but never below the RMS the correlation would have if the
// segment's sound were noise of the same power. A clean echo in a segment
// of n frames so reaches sqrt(n) (40 dB in a second), noise alone some
// 4.5 (13 dB), a click or a step less.
//
// THREAD SAFETY: plain functions.
#pragma once

#include <cstddef>

#include "analysis/latency/probe_correlator.h"

struct EchoLocation {
  bool inside = false;  // the segment held the whole probe at some lag
  double lag = 0;       // frames from the segment's start to the probe's first frame
  double peak = 0;      // |r| at the lag
  double floor = 0;     // the noise floor
  // peak / floor; 0 without a peak.
  double Confidence() const { return floor > 0 ? peak / floor : 0; }
};

EchoLocation LocateEcho(const ProbeCorrelator& correlator, const double* segment, std::size_t n);
