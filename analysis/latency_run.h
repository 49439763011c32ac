// What one latency measurement brought: how it ended, the analysis of its
// recording, and the devices' own account of the run.
#pragma once

#include <string>

#include "analysis/latency/latency_result.h"
#include "platform/sound/wave_stats.h"

// What the round trip counts: the program's 20 ms buffers, this many queued
// on each device.
inline constexpr unsigned kLatencyBufferMs = 20;
inline constexpr unsigned kLatencyOutputBuffers = 4;
inline constexpr unsigned kLatencyInputBuffers = 6;

enum class LatencyOutcome {
  kMeasured,      // figures (result.outcome kMeasured)
  kNoEcho,        // the capture held too few probes: no number
  kSoundLost,     // a device lost frames during the measurement: no number
  kNoInput,       // the input device would not open
  kNoOutput,      // the output device would not open
  kDeviceFailed,  // a device stopped working, or would not start
  kTooSlow,       // the devices had not brought the whole capture by the limit
  kCancelled,
};

struct LatencyRun {
  LatencyOutcome outcome = LatencyOutcome::kCancelled;
  // The analysis: written when the capture was whole (kMeasured, kNoEcho,
  // kSoundLost).
  LatencyResult result;
  bool analysed = false;
  WaveDeviceStats input, output;      // read before the close; zero when a device never opened
  std::string inputName, outputName;  // as the devices name themselves (UTF-8)
};
