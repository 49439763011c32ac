#include "analysis/latency/device_clock.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kEdge = 0.02;  // the share of readings below the line's place
// The readings that place the line lie this close to the frame, in
// seconds: under half the probes' shortest spacing, so that no two probes
// share a reading and their errors stay apart.
constexpr double kNearS = 0.45;
}  // namespace

std::optional<double> FrameMomentNs(const std::vector<ClockReading>& readings, double frame,
                                    unsigned rate) {
  std::vector<const ClockReading*> near;
  for (const ClockReading& r : readings)
    if (std::abs(static_cast<double>(r.frame) - frame) <= kNearS * rate) near.push_back(&r);
  if (near.size() < 8) return std::nullopt;
  const auto [first, last] = std::minmax_element(
      near.begin(), near.end(), [](auto* a, auto* b) { return a->frame < b->frame; });
  if ((*last)->frame - (*first)->frame < rate / 4) return std::nullopt;

  // The slope from every reading (a device's clock keeps its rate over a
  // measurement; the slope of a second's readings alone would tilt the line
  // at the ends of the run). Frames from `frame`, times from the first
  // reading: small numbers.
  const std::int64_t origin = readings.front().atNs;
  const auto y = [origin](const ClockReading& r) { return static_cast<double>(r.atNs - origin); };
  double sx = 0, sy = 0;
  for (const ClockReading& r : readings) {
    sx += static_cast<double>(r.frame) - frame;
    sy += y(r);
  }
  const double mx = sx / readings.size(), my = sy / readings.size();
  double sxx = 0, sxy = 0;
  for (const ClockReading& r : readings) {
    const double x = static_cast<double>(r.frame) - frame - mx;
    sxx += x * x;
    sxy += x * (y(r) - my);
  }
  const double slope = sxy / sxx;  // ns per frame
  const double nominal = 1e9 / rate;
  if (std::abs(slope / nominal - 1) > 0.01) return std::nullopt;

  // The place from the readings near the frame: their early edge.
  std::vector<double> residuals;
  residuals.reserve(near.size());
  for (auto* r : near) {
    const double x = static_cast<double>(r->frame) - frame;
    residuals.push_back(y(*r) - (my + slope * (x - mx)));
  }
  const std::size_t k = static_cast<std::size_t>(kEdge * (residuals.size() - 1));
  std::nth_element(residuals.begin(), residuals.begin() + k, residuals.end());
  return static_cast<double>(origin) + my - slope * mx + residuals[k];
}
