// The result of a latency measurement: for each probe where its echo was
// found and how surely, the two delays, and their figures over the probes
// used.
//
// The sound path (音の往復遅延) is the time from the moment the probe's
// first frame passed the output's converter to the moment its echo passed
// the input's, each by its device's own clock. The application round trip
// (20 ms バッファでの往復遅延) is the time from handing the output buffer
// that begins with the probe to the output (waveOutWrite) to the moment the
// capture buffer that holds the echo's start came back, less the time the
// rest of that buffer took to fill after it: what a program that plays and
// records 20 ms buffers waits for its own sound.
#pragma once

#include <optional>
#include <vector>

#include "analysis/latency/probe_signal.h"

struct LatencySummary {
  double minMs = 0, meanMs = 0, maxMs = 0, sdMs = 0;
};

struct LatencyProbeResult {
  std::uint64_t outputFrame = 0;  // where the probe begins in the output
  bool inside = false;            // the capture held the probe at some place of its window
  double captureFrame = 0;        // where its echo begins in the capture
  double confidence = 0;          // the correlation's peak over its noise floor
  bool agrees = false;            // its round trip lies with the other confident probes'
  bool disturbed = false;         // a device's trouble fell into its time
  bool used = false;              // confident, agreeing and undisturbed
  // None without both devices' clocks, or after the capture lost frames.
  std::optional<double> soundPathMs;
  double roundTripMs = 0;
};

struct LatencyResult {
  enum class Outcome {
    kMeasured,
    kNoEcho,     // too few probes found: never a number
    kSoundLost,  // too few probes, and a device's trouble disturbed some
  };
  Outcome outcome = Outcome::kNoEcho;
  ProbeTrain train;
  double threshold = 0;           // of a probe's confidence
  double agreementMs = 0;         // of a probe's round trip with the median
  double longestRoundTripMs = 0;  // that a probe's window holds
  unsigned minimumProbes = 0;     // used, for a result
  std::vector<LatencyProbeResult> probes;
  unsigned used = 0;
  // The probes used that have a sound path (both devices' clocks there);
  // its figures need kMinimumProbes of them.
  unsigned soundPathUsed = 0;
  bool soundPathKnown = false;
  LatencySummary soundPath, roundTrip;
  double soundPathDriftPpm = 0;       // the sound path's slope over the probes, µs per s
  double soundPathDriftErrorPpm = 0;  // its standard error: a drift within it may be noise
};
