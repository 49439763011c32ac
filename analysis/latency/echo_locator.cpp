#include "analysis/latency/echo_locator.h"

#include <cmath>
#include <vector>

EchoLocation LocateEcho(const ProbeCorrelator& correlator, const double* segment, std::size_t n) {
  EchoLocation at;
  const std::vector<double> r = correlator.Correlate(segment, n);
  if (r.empty()) return at;
  at.inside = true;
  constexpr unsigned up = ProbeCorrelator::kUpsample;
  std::size_t best = 0;
  for (std::size_t k = 1; k < r.size(); ++k)
    if (std::abs(r[k]) > std::abs(r[best])) best = k;
  at.peak = std::abs(r[best]);
  double offset = 0;
  if (best > 0 && best + 1 < r.size()) {
    // The extremum of the parabola through the peak and its neighbours.
    const double sign = r[best] < 0 ? -1 : 1;
    const double a = sign * r[best - 1], b = sign * r[best], c = sign * r[best + 1];
    const double bend = a - 2 * b + c;
    if (bend < 0) {
      offset = 0.5 * (a - c) / bend;
      at.peak = b - 0.25 * (a - c) * offset;
    }
  }
  at.lag = (static_cast<double>(best) + offset) / up;

  // The floor: the correlation at the whole-frame lags away from the peak,
  // and at least what the segment's sound would give if it were all noise
  // (the probe's norm times the sound's RMS): a click or a step, whose
  // correlation lies within a probe's length of its peak, has no floor
  // of the first kind.
  const double length = static_cast<double>(correlator.Probe().size());
  double sum = 0;
  std::size_t count = 0;
  for (std::size_t k = 0; k < r.size(); k += up) {
    if (std::abs(static_cast<double>(k) / up - at.lag) <= length) continue;
    sum += r[k] * r[k];
    ++count;
  }
  double probeEnergy = 0, soundEnergy = 0;
  for (double v : correlator.Probe()) probeEnergy += v * v;
  for (std::size_t i = 0; i < n; ++i) soundEnergy += segment[i] * segment[i];
  const double asNoise = std::sqrt(probeEnergy * soundEnergy / static_cast<double>(n));
  at.floor = std::max(count ? std::sqrt(sum / count) : 0.0, asNoise);
  return at;
}
