#include "tests/testcard/ideal_stamper.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>

#include "analysis/quality_rating.h"
#include "audio/measurement_store.h"

namespace testcard {

std::vector<CardRun> ParseLog(std::istream& log) {
  std::vector<CardRun> runs;
  // The run going on in each direction: [0] playback, [1] capture.
  std::vector<std::size_t> openIndex(2, SIZE_MAX);
  std::string line;
  while (std::getline(log, line)) {
    std::istringstream in(line);
    std::string direction, what;
    if (!(in >> direction >> what)) continue;
    const bool capture = direction == "capture";
    if (!capture && direction != "playback") continue;
    const int d = capture ? 1 : 0;
    if (what == "start") {
      CardRun run;
      run.capture = capture;
      in >> run.startNs >> run.rate >> run.periodFrames;
      runs.push_back(run);
      openIndex[d] = runs.size() - 1;
      continue;
    }
    if (openIndex[d] == SIZE_MAX) continue;
    CardRun& run = runs[openIndex[d]];
    if (what == "stop") {
      openIndex[d] = SIZE_MAX;
    } else if (what == "xrun") {
      run.xrun = true;
    } else {
      std::int64_t k = 0, ns = 0;
      std::istringstream number(what);
      if (!(number >> k) || !(in >> ns)) continue;
      if (k == static_cast<std::int64_t>(run.completionsNs.size()) + 1)
        run.completionsNs.push_back(ns);
    }
  }
  return runs;
}

std::vector<CardRun> ParseLogFile(const std::string& path) {
  std::ifstream in(path);
  return ParseLog(in);
}

const CardRun* LongestRun(const std::vector<CardRun>& runs, bool capture) {
  const CardRun* best = nullptr;
  for (const CardRun& r : runs)
    if (r.capture == capture && (!best || r.completionsNs.size() > best->completionsNs.size()))
      best = &r;
  return best;
}

std::vector<std::uint32_t> IdealStamps(const CardRun& run, int count, unsigned bufferFrames,
                                       std::int64_t lagNs) {
  std::vector<std::uint32_t> stamps;
  if (run.periodFrames == 0) return stamps;
  for (int i = 0; i < count; ++i) {
    // The period holding the buffer's last frame, counted from 1.
    const std::uint64_t lastFrame = static_cast<std::uint64_t>(bufferFrames) * (i + 1) - 1;
    const std::uint64_t k = lastFrame / run.periodFrames + 1;
    if (k > run.completionsNs.size()) break;
    const std::int64_t ms = (run.completionsNs[k - 1] + lagNs) / 1'000'000;  // floored: ns > 0
    stamps.push_back(static_cast<std::uint32_t>(ms));
  }
  return stamps;
}

Figures FiguresOf(const std::vector<std::uint32_t>& stamps) {
  auto store = std::make_unique<MeasurementStore>();
  *store = {};
  const int n = std::min<int>(static_cast<int>(stamps.size()), kStoreEntries);
  std::copy(stamps.begin(), stamps.begin() + n, store->stamps);
  store->count = n;
  Figures f;
  f.statistics = ComputeIntervalStatistics(*store);
  f.jitter = ComputeJitter(*store, f.statistics.count, f.statistics.average);
  return f;
}

Bands IdealBands(const CardRun& rec, int recCount, const CardRun& play, int playCount,
                 std::int64_t maxLagNs) {
  Bands b;
  bool first = true;
  const auto widen = [&](Band& band, float v) {
    band.low = first ? v : std::min(band.low, v);
    band.high = first ? v : std::max(band.high, v);
  };
  for (std::int64_t lag = 0; lag <= std::max<std::int64_t>(maxLagNs, 0); lag += 10'000) {
    const Figures r = FiguresOf(IdealStamps(rec, recCount, 160, lag));
    const Figures p = FiguresOf(IdealStamps(play, playCount, 160, lag));
    widen(b.recError, r.statistics.error);
    widen(b.recJitter, r.jitter);
    widen(b.playError, p.statistics.error);
    first = false;
  }
  return b;
}

std::string LagSummary(const std::vector<std::uint32_t>& program,
                       const std::vector<std::uint32_t>& ideal) {
  // Buckets: early, on time, 1, 2, 3-9 and 10 or more ms late.
  int buckets[6] = {};
  std::int64_t latest = INT64_MIN;
  std::size_t latestAt = 0;
  const std::size_t n = std::min(program.size(), ideal.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto lag = static_cast<std::int64_t>(static_cast<std::int32_t>(program[i] - ideal[i]));
    buckets[lag < 0 ? 0 : lag == 0 ? 1 : lag == 1 ? 2 : lag == 2 ? 3 : lag < 10 ? 4 : 5]++;
    if (lag > latest) latest = lag, latestAt = i;
  }
  std::ostringstream out;
  out << "lag in ms: early:" << buckets[0] << " 0:" << buckets[1] << " 1:" << buckets[2]
      << " 2:" << buckets[3] << " 3-9:" << buckets[4] << " 10+:" << buckets[5];
  if (n) out << "; latest " << latest << " ms at buffer " << latestAt;
  return out.str();
}

std::set<int> LevelsNear(float recError, float playError, double tolerance) {
  std::set<int> levels;
  for (double r : {-tolerance, 0.0, tolerance})
    for (double p : {-tolerance, 0.0, tolerance})
      levels.insert(
          QualityLevel(static_cast<float>(recError + r), static_cast<float>(playError + p)));
  return levels;
}

}  // namespace testcard
