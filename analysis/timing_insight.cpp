#include "analysis/timing_insight.h"

#include <algorithm>
#include <cmath>

namespace {

// Nearest rank: the smallest value with at least `p` of all at or below it.
double Percentile(const std::vector<double>& sorted, double p) {
  const auto n = sorted.size();
  auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(n)));
  rank = std::clamp<std::size_t>(rank, 1, n);
  return sorted[rank - 1];
}

// One slope through pieces that each keep their own offset: the sums of
// the pieces' centred products and squares.
struct PooledFit {
  double sxy = 0, sxx = 0;
  void AddPiece(const std::uint64_t* us, int first, int last) {  // [first, last]
    const int n = last - first + 1;
    if (n < 2) return;
    const double meanX = (first + last) / 2.0;
    double meanY = 0;
    // Relative to the piece's first time: keeps the sums small and exact.
    for (int i = first; i <= last; ++i) meanY += static_cast<double>(us[i] - us[first]);
    meanY /= n;
    for (int i = first; i <= last; ++i) {
      const double dx = i - meanX;
      sxy += dx * (static_cast<double>(us[i] - us[first]) - meanY);
      sxx += dx * dx;
    }
  }
};

}  // namespace

TimingFigures AnalyseTiming(const std::uint64_t* us, int count, double periodUs) {
  TimingFigures f;
  f.stamps = std::max(count, 0);
  if (count < 2) return f;
  f.intervals = count - 1;

  std::vector<double> d(static_cast<std::size_t>(f.intervals));
  for (int i = 1; i < count; ++i) d[i - 1] = static_cast<double>(us[i] - us[i - 1]);

  double sum = 0;
  for (double v : d) sum += v;
  f.meanUs = sum / f.intervals;
  double squares = 0;
  for (double v : d) squares += (v - f.meanUs) * (v - f.meanUs);
  f.stdDevUs = std::sqrt(squares / f.intervals);

  std::vector<double> sorted = d;
  std::sort(sorted.begin(), sorted.end());
  f.minUs = sorted.front();
  f.maxUs = sorted.back();
  f.medianUs = Percentile(sorted, 0.5);
  f.p99Us = Percentile(sorted, 0.99);
  f.p999Us = Percentile(sorted, 0.999);

  const double gapUs = 2 * periodUs;
  const double togetherUs = periodUs / 4;
  PooledFit fit;
  int pieceStart = 0;
  int run = 1;  // buffers in the current burst
  for (int i = 1; i < count; ++i) {
    const double v = d[i - 1];
    if (v > f.longestGap.us) f.longestGap = {i, v};
    if (v > gapUs) f.gaps.push_back({i, v});
    if (v < togetherUs) {
      ++run;
      if (run > f.longestBurst) {
        f.longestBurst = run;
        f.burstStart = i - run + 1;
      }
    } else {
      run = 1;
    }
    if (v > gapUs || v < togetherUs) {
      fit.AddPiece(us, pieceStart, i - 1);
      pieceStart = i;
    }
  }
  fit.AddPiece(us, pieceStart, count - 1);
  if (fit.sxx > 0 && fit.sxy > 0) {
    f.rateErrorPpm = (periodUs / (fit.sxy / fit.sxx) - 1.0) * 1e6;
    f.rateKnown = true;
  }
  return f;
}
