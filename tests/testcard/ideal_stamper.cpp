/*
 * Turns a card's log of period completions into the millisecond stamps a perfect program would
 * have given, and into limits that real stamps and figures can be held against. Log text becomes
 * runs, a run's periods are mapped to buffers, and the buffers' completions become stamps, from
 * which the program's own formulas give error and jitter. The bands repeat that last stretch over
 * many assumed lags and keep the extremes, while the stray check compares stamps with completions
 * directly. The functions share no state: each works only on what it is handed, so a caller parses
 * first and picks a run next.
 */
#include "tests/testcard/ideal_stamper.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "analysis/quality_rating.h"
#include "audio/measurement_store.h"

namespace testcard {

// One pass over the lines, with at most one open run per direction, so playback and capture lines
// may interleave freely. Open runs are held as indices because push_back may move the runs and
// would leave pointers dangling.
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
    // Lines before a direction's first start, or between a stop and the next start, belong to no
    // run and are dropped.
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
      // Only the next period in sequence is taken, which keeps completionsNs[k - 1] equal to
      // period k. A repeated number is ignored; after a gap, say 6 followed by 8, the list stays
      // at six entries until a 7 arrives.
      if (k == static_cast<std::int64_t>(run.completionsNs.size()) + 1)
        run.completionsNs.push_back(ns);
    }
  }
  return runs;
}

// A file that cannot be opened reads as an empty log: the result has no runs, and LongestRun then
// gives null.
std::vector<CardRun> ParseLogFile(const std::string& path) {
  std::ifstream in(path);
  return ParseLog(in);
}

// The result points into `runs`, which must outlive it unchanged. Of equally long runs the
// earliest wins.
const CardRun* LongestRun(const std::vector<CardRun>& runs, bool capture) {
  const CardRun* best = nullptr;
  for (const CardRun& r : runs)
    if (r.capture == capture && (!best || r.completionsNs.size() > best->completionsNs.size()))
      best = &r;
  return best;
}

std::vector<std::int64_t> BufferCompletionsNs(const CardRun& run, int count,
                                              unsigned bufferFrames) {
  std::vector<std::int64_t> completions;
  // A start line without a readable period size leaves 0 here, which would be a division by zero
  // below.
  if (run.periodFrames == 0) return completions;
  for (int i = 0; i < count; ++i) {
    // The period holding the buffer's last frame, counted from 1.
    const std::uint64_t lastFrame = static_cast<std::uint64_t>(bufferFrames) * (i + 1) - 1;
    // With periods of 64 frames, buffer 1 ends at frame 319, and 319 / 64 + 1 = 5. Counting from
    // frame 320 instead would give period 6, one too late.
    const std::uint64_t k = lastFrame / run.periodFrames + 1;
    if (k > run.completionsNs.size()) break;
    completions.push_back(run.completionsNs[k - 1]);
  }
  return completions;
}

std::vector<std::uint32_t> IdealStamps(const CardRun& run, int count, unsigned bufferFrames,
                                       std::int64_t lagNs, const MachineLateness* machine) {
  std::vector<std::uint32_t> stamps;
  for (const std::int64_t ns : BufferCompletionsNs(run, count, bufferFrames)) {
    const std::int64_t delay = machine ? machine->DelayNs(ns) : 0;
    // The lags are added before flooring, since they can carry a stamp over a tick: 5000.9 ms plus
    // 0.1 ms gives 5001, where flooring each part would give 5000.
    stamps.push_back(static_cast<std::uint32_t>((ns + delay + lagNs) / 1'000'000));  // floored
  }
  return stamps;
}

std::vector<std::uint32_t> StampsLaggingAs(const CardRun& run, int count,
                                           const std::vector<std::int64_t>& lagsNs,
                                           std::size_t first, std::int64_t extraNs) {
  std::vector<std::uint32_t> stamps;
  const std::vector<std::int64_t> completions = BufferCompletionsNs(run, count);
  for (std::size_t i = 0; i < completions.size(); ++i) {
    // The index wraps, so a short list of lags serves a long run: with four lags and `first` 3,
    // buffers 0, 1 and 2 take lags 3, 1 and 3.
    const std::int64_t lag = lagsNs[(first + 2 * i) % lagsNs.size()] + extraNs;
    stamps.push_back(static_cast<std::uint32_t>((completions[i] + lag) / 1'000'000));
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
  // Needs the count and average just computed, so the statistics must come first.
  f.jitter = ComputeJitter(*store, f.statistics.count, f.statistics.average);
  return f;
}

Bands IdealBands(const CardRun& rec, int recCount, const CardRun& play, int playCount,
                 std::int64_t maxLagNs, const MachineLateness* machine,
                 const std::vector<std::int64_t>* besideLagsNs) {
  Bands b;
  bool first = true;
  // `first` is shared by the three bands and may be cleared only after each has taken a value;
  // otherwise a band would keep its initial 0 as a bound.
  const auto widen = [&](Band& band, float v) {
    band.low = first ? v : std::min(band.low, v);
    band.high = first ? v : std::max(band.high, v);
  };
  // The stamper on a machine that wakes it on time, and on this one.
  std::vector<const MachineLateness*> machines = {nullptr};
  if (machine) machines.push_back(machine);
  // Lag 0 is tried even for a negative bound, so the bands are always seeded before the second
  // search widens them.
  for (std::int64_t lag = 0; lag <= std::max<std::int64_t>(maxLagNs, 0); lag += 10'000) {
    for (const MachineLateness* m : machines) {
      const Figures r = FiguresOf(IdealStamps(rec, recCount, 160, lag, m));
      const Figures p = FiguresOf(IdealStamps(play, playCount, 160, lag, m));
      widen(b.recError, r.statistics.error);
      widen(b.recJitter, r.jitter);
      widen(b.playError, p.statistics.error);
      first = false;
    }
  }
  // A lag of a millisecond or more is a stall, which the machine's watch
  // places at its moment: moved elsewhere it would excuse what it did not
  // cause.
  std::vector<std::int64_t> beside;
  if (besideLagsNs)
    std::copy_if(besideLagsNs->begin(), besideLagsNs->end(), std::back_inserter(beside),
                 [](std::int64_t lag) { return lag < 1'000'000; });
  if (!beside.empty()) {
    const std::size_t n = beside.size();
    // With a bound of 100 us and a median of 30 us, the extra lag runs from 0 to 70 us. Clamping
    // at 0 keeps one pass per starting point when the median exceeds the bound.
    const std::int64_t extraMax =
        std::max<std::int64_t>(maxLagNs - (machine ? machine->MedianNs() : 0), 0);
    for (std::size_t point = 0; point < 16; ++point) {
      for (std::int64_t extra = 0; extra <= extraMax; extra += 10'000) {
        // Multiplying before dividing spreads the starting points over the list: for n = 4, point
        // 5 starts at 20 / 16 = 1. Lists shorter than sixteen merely repeat some starts.
        const Figures r = FiguresOf(StampsLaggingAs(rec, recCount, beside, point * n / 16, extra));
        const Figures p =
            FiguresOf(StampsLaggingAs(play, playCount, beside, point * n / 16, extra));
        widen(b.recError, r.statistics.error);
        widen(b.recJitter, r.jitter);
        widen(b.playError, p.statistics.error);
      }
    }
  }
  return b;
}

std::string BandsText(const Bands& b) {
  std::ostringstream out;
  out << "recording error " << b.recError.low << " to " << b.recError.high << ", jitter "
      << b.recJitter.low << " to " << b.recJitter.high << ", playback error " << b.playError.low
      << " to " << b.playError.high;
  return out.str();
}

std::vector<StrayStamp> StampsBeyondTheMachine(const CardRun& run,
                                               const std::vector<std::uint32_t>& program,
                                               int firstBuffer, std::int64_t lagNs,
                                               const MachineLateness& machine) {
  std::vector<StrayStamp> stray;
  // Completions are counted from buffer 0, so the buffers ahead of `firstBuffer` must be included
  // for the indices to agree.
  const std::vector<std::int64_t> completions =
      BufferCompletionsNs(run, firstBuffer + static_cast<int>(program.size()));
  for (std::size_t i = 0; i < program.size(); ++i) {
    const std::size_t buffer = static_cast<std::size_t>(firstBuffer) + i;
    // Stamps for buffers the log does not show as completed are not judged.
    if (buffer >= completions.size()) break;
    const std::int64_t ns = completions[buffer];
    StrayStamp s;
    s.buffer = static_cast<int>(buffer);
    s.stamp = program[i];
    s.earliest = static_cast<std::uint32_t>(ns / 1'000'000);
    // A completion at 5020.6 ms with 0.3 ms of delay and 0.1 ms of lag gives 5021 + 1, so stamps
    // 5020 to 5022 pass.
    s.latest = static_cast<std::uint32_t>((ns + machine.DelayNs(ns) + lagNs) / 1'000'000 + 1);
    // In the 32-bit millisecond count, as the program reads it.
    const auto early = static_cast<std::int32_t>(s.stamp - s.earliest) < 0;
    // The signed difference keeps its order across the wrap of the count: stamp 2 against a latest
    // of 4294967295 gives 3, hence late, where a plain comparison would not.
    const auto late = static_cast<std::int32_t>(s.stamp - s.latest) > 0;
    if (early || late) stray.push_back(s);
  }
  return stray;
}

std::string StraySummary(const std::vector<StrayStamp>& stray) {
  if (stray.empty()) return "none";
  std::ostringstream out;
  out << stray.size() << " stamps beyond what the machine allows (";
  for (std::size_t i = 0; i < stray.size() && i < 5; ++i)
    out << (i ? "; " : "") << "buffer " << stray[i].buffer << ": stamp " << stray[i].stamp
        << ", allowed " << stray[i].earliest << ".." << stray[i].latest;
  out << (stray.size() > 5 ? "; ...)" : ")");
  return out.str();
}

std::string LagSummary(const std::vector<std::uint32_t>& program,
                       const std::vector<std::uint32_t>& ideal) {
  // Buckets: early, on time, 1, 2, 3-9 and 10 or more ms late.
  int buckets[6] = {};
  std::int64_t latest = INT64_MIN;
  std::size_t latestAt = 0;
  // Entries are paired by index, so both lists must begin at the same buffer; the longer one's
  // tail is ignored.
  const std::size_t n = std::min(program.size(), ideal.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto lag = static_cast<std::int64_t>(static_cast<std::int32_t>(program[i] - ideal[i]));
    buckets[lag < 0 ? 0 : lag == 0 ? 1 : lag == 1 ? 2 : lag == 2 ? 3 : lag < 10 ? 4 : 5]++;
    // Starting from INT64_MIN lets the first lag count even if negative, and the strict comparison
    // reports the first buffer among equals.
    if (lag > latest) latest = lag, latestAt = i;
  }
  std::ostringstream out;
  out << "lag in ms: early:" << buckets[0] << " 0:" << buckets[1] << " 1:" << buckets[2]
      << " 2:" << buckets[3] << " 3-9:" << buckets[4] << " 10+:" << buckets[5];
  if (n) out << "; latest " << latest << " ms at buffer " << latestAt;
  return out.str();
}

// Rates nine pairs, each error lowered, unchanged and raised by the tolerance; the set merges
// equal levels, so errors far from any bound yield just one.
std::set<int> LevelsNear(float recError, float playError, double tolerance) {
  std::set<int> levels;
  for (double r : {-tolerance, 0.0, tolerance})
    for (double p : {-tolerance, 0.0, tolerance})
      levels.insert(
          QualityLevel(static_cast<float>(recError + r), static_cast<float>(playError + p)));
  return levels;
}

}  // namespace testcard
