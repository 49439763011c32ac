#include "analysis/latency/device_clock.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kEdge = 0.02;  // the share of readings below the line's place
// The readings that place the line lie this close to the frame, in
// seconds: under half the probes' shortest spacing, so that no two probes
// share a reading and their errors stay apart.
constexpr double kNearS = 0.45;
// A reading this far from the line of the others is of another stretch of
// the device's time (before a stall, after a jump) and left out.
constexpr double kApartNs = 50e6;

struct Line {
  double slope = 0;  // ns per frame
  double at = 0;     // ns from the origin at frame 0 (the caller's frame)
};

// The least-squares line through the readings marked in `use`, frames
// from `frame`, times from `origin`.
Line FitLine(const std::vector<ClockReading>& readings, const std::vector<bool>& use, double frame,
             std::int64_t origin) {
  double n = 0, sx = 0, sy = 0;
  for (std::size_t i = 0; i < readings.size(); ++i) {
    if (!use[i]) continue;
    n += 1;
    sx += static_cast<double>(readings[i].frame) - frame;
    sy += static_cast<double>(readings[i].atNs - origin);
  }
  Line line;
  if (n < 2) return line;
  const double mx = sx / n, my = sy / n;
  double sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < readings.size(); ++i) {
    if (!use[i]) continue;
    const double x = static_cast<double>(readings[i].frame) - frame - mx;
    sxx += x * x;
    sxy += x * (static_cast<double>(readings[i].atNs - origin) - my);
  }
  if (sxx <= 0) return line;
  line.slope = sxy / sxx;
  line.at = my - line.slope * mx;
  return line;
}

}  // namespace

std::optional<double> FrameMomentNs(const std::vector<ClockReading>& readings, double frame,
                                    unsigned rate) {
  if (readings.size() < 8) return std::nullopt;
  const std::int64_t origin = readings.front().atNs;
  const auto residual = [&](const ClockReading& r, const Line& l) {
    return static_cast<double>(r.atNs - origin) -
           (l.at + l.slope * (static_cast<double>(r.frame) - frame));
  };

  // The slope from every reading that lies with the rest (a device's clock
  // keeps its rate over a measurement; the slope of a second's readings
  // alone would tilt the line at the ends of the run): a first line
  // through all, then again without those far from the others' median.
  std::vector<bool> use(readings.size(), true);
  Line line = FitLine(readings, use, frame, origin);
  std::vector<double> residuals;
  for (const ClockReading& r : readings) residuals.push_back(residual(r, line));
  std::vector<double> sorted = residuals;
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  const double median = sorted[sorted.size() / 2];
  for (std::size_t i = 0; i < readings.size(); ++i)
    use[i] = std::abs(residuals[i] - median) <= kApartNs;
  line = FitLine(readings, use, frame, origin);
  const double nominal = 1e9 / rate;
  if (std::abs(line.slope / nominal - 1) > 0.01) return std::nullopt;

  // The place from the readings near the frame: their early edge. A
  // reading left out as late is only late; one left out as early is of
  // another stretch, and near the frame it leaves the frame's stretch
  // unknown.
  std::vector<double> near;
  std::uint64_t first = ~std::uint64_t{0}, last = 0;
  for (std::size_t i = 0; i < readings.size(); ++i) {
    if (std::abs(static_cast<double>(readings[i].frame) - frame) > kNearS * rate) continue;
    const double r = residual(readings[i], line);
    if (!use[i] && r < 0) return std::nullopt;
    if (!use[i]) continue;
    near.push_back(r);
    first = std::min(first, readings[i].frame);
    last = std::max(last, readings[i].frame);
  }
  if (near.size() < 8 || last - first < rate / 4) return std::nullopt;
  const std::size_t k = static_cast<std::size_t>(kEdge * (near.size() - 1));
  std::nth_element(near.begin(), near.begin() + k, near.end());
  return static_cast<double>(origin) + line.at + near[k];
}
