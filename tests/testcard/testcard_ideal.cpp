// What an ideal 1 ms stamper reports for a test card's log: the figures of
// the longest recording run and the longest playback run in it.
//
//   testcard_ideal LOG [RECORDED [PLAYED [REC_STAMPS PLAY_STAMPS [LAG_US]]]]
//   testcard_ideal --wake-floor
//
// RECORDED and PLAYED are the numbers of stamps to take (1001 each unless
// told: a playback that ended early has fewer). Prints one "name value"
// line per figure: rec_error, rec_average, rec_jitter, play_error,
// play_average, play_count, level; and rec_xrun / play_xrun (1 when the
// card overran or underran in that run). REC_STAMPS and PLAY_STAMPS are
// files of a program's stamps, one a line, from buffer 1 on (as a report
// lists them); then rec_lag and play_lag say how they lie against the
// ideal stamper's. With LAG_US, rec_error_band, rec_jitter_band and
// play_error_band give the least and greatest value of each figure over
// every constant lag of the stamper from 0 to LAG_US. --wake-floor prints
// wake_floor_us, how late this machine wakes a real-time thread, and
// truth_lag_us, the lag up to which an ideal stamper is the truth.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/quality_rating.h"
#include "audio/measurement_store.h"
#include "tests/testcard/ideal_stamper.h"
#include "tests/testcard/wake_floor.h"

namespace {

// The stamps in a file, one a line.
std::vector<std::uint32_t> ReadStamps(const char* path) {
  std::vector<std::uint32_t> stamps;
  std::ifstream in(path);
  std::uint32_t stamp = 0;
  while (in >> stamp) stamps.push_back(stamp);
  return stamps;
}

// The lag of a program's stamps of buffers 1... against the ideal ones.
std::string LagFrom(const char* path, const std::vector<std::uint32_t>& ideal) {
  const std::vector<std::uint32_t> fromOne(ideal.begin() + 1, ideal.end());
  return testcard::LagSummary(ReadStamps(path), fromOne);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: testcard_ideal LOG [RECORDED [PLAYED [REC_STAMPS PLAY_STAMPS "
                 "[LAG_US]]]]\n       testcard_ideal --wake-floor\n");
    return 2;
  }
  if (std::string(argv[1]) == "--wake-floor") {
    const std::int64_t floorNs = testcard::MachineWakeFloorNs();
    std::printf("wake_floor_us %lld\ntruth_lag_us %lld\n", static_cast<long long>(floorNs / 1000),
                static_cast<long long>(testcard::TruthLagNs(floorNs) / 1000));
    return 0;
  }
  const int recCount = argc > 2 ? std::atoi(argv[2]) : kStoreEntries;
  const int playCount = argc > 3 ? std::atoi(argv[3]) : kStoreEntries;
  const std::vector<testcard::CardRun> runs = testcard::ParseLogFile(argv[1]);
  const testcard::CardRun* rec = testcard::LongestRun(runs, true);
  const testcard::CardRun* play = testcard::LongestRun(runs, false);
  if (!rec || !play) {
    std::fprintf(stderr, "testcard_ideal: the log has no %s run\n", rec ? "playback" : "recording");
    return 1;
  }
  const auto recStamps = testcard::IdealStamps(*rec, recCount);
  const auto playStamps = testcard::IdealStamps(*play, playCount);
  if (recStamps.size() < 2 || playStamps.size() < 2) {
    std::fprintf(stderr, "testcard_ideal: too few completions in the log\n");
    return 1;
  }
  const testcard::Figures r = testcard::FiguresOf(recStamps);
  const testcard::Figures p = testcard::FiguresOf(playStamps);
  std::printf("rec_error %.6f\nrec_average %.6f\nrec_jitter %.6f\nrec_count %zu\n",
              r.statistics.error, r.statistics.average, r.jitter, recStamps.size());
  std::printf("play_error %.6f\nplay_average %.6f\nplay_count %zu\n", p.statistics.error,
              p.statistics.average, playStamps.size());
  std::printf("level %d\nrec_xrun %d\nplay_xrun %d\n",
              QualityLevel(r.statistics.error, p.statistics.error), rec->xrun ? 1 : 0,
              play->xrun ? 1 : 0);
  // The levels any stamper within the errors' tolerance may give.
  std::printf("levels");
  for (int level : testcard::LevelsNear(r.statistics.error, p.statistics.error, 0.01))
    std::printf(" %d", level);
  std::printf("\n");
  if (argc > 5) {
    std::printf("rec_lag %s\n", LagFrom(argv[4], recStamps).c_str());
    std::printf("play_lag %s\n", LagFrom(argv[5], playStamps).c_str());
  }
  if (argc > 6) {
    const testcard::Bands b =
        testcard::IdealBands(*rec, recCount, *play, playCount, std::atoll(argv[6]) * 1000);
    std::printf("rec_error_band %.6f %.6f\nrec_jitter_band %.6f %.6f\nplay_error_band %.6f %.6f\n",
                b.recError.low, b.recError.high, b.recJitter.low, b.recJitter.high, b.playError.low,
                b.playError.high);
  }
  return 0;
}
