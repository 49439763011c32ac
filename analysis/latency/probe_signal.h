// The probe of a latency measurement: a linear chirp across the telephone
// band, tapered at both ends, and the train of them that the output plays.
//
// The probes lie about a second apart, never at the same spacing twice
// running: an echo later than the spacing, which would fall into the next
// probe's window, then lies at a different place in each window and is not
// taken for a steady delay (loop_analysis.h).
//
// THREAD SAFETY: plain values and functions.
#pragma once

#include <cstdint>
#include <iterator>
#include <vector>

struct ProbeSpec {
  unsigned rate = 8000;    // frames per second, mono
  unsigned frames = 1600;  // 200 ms
  double lowHz = 300;      // the sweep's ends
  double highHz = 3400;
  double peakDbfs = -12;      // a moderate level: a quarter of full scale
  unsigned taperFrames = 80;  // 10 ms raised-cosine fade at each end
};

// The probe's sound at `frame` frames from its start (not necessarily
// whole; 0 outside the probe), full scale 32767.
double ProbeValue(const ProbeSpec& spec, double frame);
// Its frames as the output plays them.
std::vector<double> ProbeWave(const ProbeSpec& spec);

// The output's whole sound: silence for `leadFrames`, then `count` probes,
// each followed by silence to the next (the last by its spacing too).
struct ProbeTrain {
  static constexpr unsigned kSpacingsMs[] = {1000, 1080, 920, 1040, 960};
  static constexpr unsigned kShortestSpacingMs = 920;

  ProbeSpec probe;
  unsigned leadFrames = 4000;  // half a second for the devices to settle
  unsigned count = 10;

  unsigned SpacingFrames(unsigned index) const {
    return kSpacingsMs[index % std::size(kSpacingsMs)] * probe.rate / 1000;
  }
  std::uint64_t StartOf(unsigned index) const;
  std::uint64_t Frames() const { return StartOf(count); }
  std::vector<std::int16_t> Sound() const;
};
