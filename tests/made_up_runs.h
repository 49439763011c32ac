// Measurements made up for the timing window: a clean run and a run whose
// device stalled, as the engines would leave them in a MeasurementTiming
// (microsecond completions, the store's millisecond stamps, the devices'
// own figures). For the chart tests and for looking at the window.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "audio/measurement_timing.h"

namespace made_up {

struct Stall {
  int before = 0;  // the buffer that comes late (0: no stall)
  double ms = 0;   // how long the device stood still
  int burst = 0;   // buffers that then come back together
};

// One direction: `count` completions 20 ms apart (+`ppm` faster), each
// moved by up to `jitterUs` either way, and the stall if any.
inline void MakeDirection(DirectionTiming& t, int count, double ppm, double jitterUs,
                          const Stall& stall = {}, const char* source = "IOPLUG: default") {
  std::uint32_t seed = 12345;
  auto noise = [&seed] {  // -1..1, the same every time
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / static_cast<double>(1u << 23) - 1.0;
  };
  const double period = 20000.0 / (1 + ppm * 1e-6);
  for (int i = 0; i < count; ++i) {
    double us = 1e6 + i * period + noise() * jitterUs;
    if (stall.before > 0 && i >= stall.before && i <= stall.before + stall.burst) {
      // The late buffer ends the stall; the burst's buffers follow it
      // within a fraction of a millisecond. Then the device is on time.
      us = 1e6 + (stall.before - 1) * period + stall.ms * 1000 + (i - stall.before) * 150.0;
    }
    t.us[i] = static_cast<std::uint64_t>(us);
    t.ms[i] = static_cast<std::uint32_t>(t.us[i] / 1000);
  }
  t.count = count;
  t.deviceRead = true;
  t.device = WaveDeviceStats{};
  t.device.periodFrames = 160;
  t.device.bufferFrames = 1600;
  std::strncpy(t.device.source, source, sizeof t.device.source - 1);
}

// The devices as a desktop's sound server names them.
inline void Name(MeasurementTiming& m) {
  std::strncpy(m.inputName, "Monitor of Built-in Audio", sizeof m.inputName - 1);
  std::strncpy(m.outputName, "Built-in Audio Analog Stereo", sizeof m.outputName - 1);
}

inline std::unique_ptr<MeasurementTiming> CleanRun() {
  auto m = std::make_unique<MeasurementTiming>();
  *m = MeasurementTiming{};
  MakeDirection(m->recording, 1001, 40, 400);
  MakeDirection(m->playback, 1001, 40, 1500);
  Name(*m);
  return m;
}

// A run whose recording stalled for `ms` before buffer 500 (and, given
// `playbackMs`, whose playback stalled before buffer 700); the buffers
// queued meanwhile come back together.
inline std::unique_ptr<MeasurementTiming> StalledRun(double ms = 600, double playbackMs = 0) {
  auto m = std::make_unique<MeasurementTiming>();
  *m = MeasurementTiming{};
  MakeDirection(m->recording, 1001, 40, 400, {500, ms, static_cast<int>(ms / 20) - 1});
  const Stall playback{playbackMs > 0 ? 700 : 0, playbackMs, static_cast<int>(playbackMs / 20) - 1};
  MakeDirection(m->playback, 1001, 40, 1500, playback);
  Name(*m);
  return m;
}

}  // namespace made_up
