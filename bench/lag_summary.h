// The figures of a stamp-lag benchmark's row: the lag of each counted
// stamp against its reference moment, and the median, 99th percentile
// (by nearest rank) and maximum of them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

struct LagSummary {
  double median = 0, p99 = 0, max = 0;
  std::size_t n = 0;
};

inline LagSummary SummarizeLags(std::vector<double> us) {
  LagSummary s;
  if (us.empty()) return s;
  std::sort(us.begin(), us.end());
  const auto at = [&](double q) {
    return us[std::min(us.size() - 1, static_cast<std::size_t>(q * us.size()))];
  };
  s.median = at(0.5);
  s.p99 = at(0.99);
  s.max = us.back();
  s.n = us.size();
  return s;
}

// The lag in µs of each stamp from `skip` on against its reference (both in
// ns), as far as both go.
inline std::vector<double> LagsUs(const std::vector<std::int64_t>& stampNs,
                                  const std::vector<std::int64_t>& referenceNs, std::size_t skip) {
  std::vector<double> out;
  const std::size_t n = std::min(stampNs.size(), referenceNs.size());
  for (std::size_t i = skip; i < n; ++i) out.push_back((stampNs[i] - referenceNs[i]) / 1e3);
  return out;
}
