// What an ideal 1 ms stamper reports for a test card's log: the figures of
// the longest recording run and the longest playback run in it.
//
//   testcard_ideal LOG [RECORDED [PLAYED [REC_STAMPS PLAY_STAMPS [WATCH [BESIDE_LAGS]]]]]
//   testcard_ideal --watch EXE WATCH [BESIDE_PCM BESIDE_LOG BESIDE_LAGS]
//
// RECORDED and PLAYED are the numbers of stamps to take (1001 each unless
// told: a playback that ended early has fewer). Prints one "name value"
// line per figure: rec_error, rec_average, rec_jitter, play_error,
// play_average, play_count, level; and rec_xrun / play_xrun (1 when the
// card overran or underran in that run). REC_STAMPS and PLAY_STAMPS are
// files of a program's stamps, one a line, from buffer 1 on (as a report
// lists them); then rec_lag and play_lag say how they lie against the
// ideal stamper's. WATCH is the machine's wake-up watch beside the run
// (tests/testcard/machine_lateness.h); with it, rec_error_band,
// rec_jitter_band and play_error_band give the least and greatest value
// of each figure of an ideal stamper on that machine at every constant lag
// up to truth_lag_us after the machine let it wake (alone_...: on a
// machine that woke it on time), rec_stray and play_stray count the
// program's stamps beyond what the machine allows (rec_stray_text says
// which), and machine says what the machine added. --watch waits for a
// process of the program EXE, watches the machine beside its sound threads
// until it ends, and writes the watch to the file WATCH; with BESIDE_PCM,
// a plain stamper on that capture PCM of the card (whose log is
// BESIDE_LOG) stamps on the same CPU all the while
// (tests/testcard/bare_stamper.h), and its lags go to BESIDE_LAGS. Given
// those lags, the bands also hold what an ideal stamper reports that lags
// as the plain one did, and the program's hand-over after it
// (beside_lag says how it lagged).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "analysis/quality_rating.h"
#include "audio/measurement_store.h"
#include "tests/testcard/ideal_stamper.h"
#include "tests/testcard/machine_lateness.h"
#include "tests/testcard/program_watch.h"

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
                 "[WATCH]]]]\n       testcard_ideal --watch EXE WATCH\n");
    return 2;
  }
  if (std::string(argv[1]) == "--watch") {
    if (argc != 4 && argc != 7) return 2;
    std::optional<testcard::BareStamper> beside;
    if (argc == 7) beside.emplace(argv[4], argv[5]);
    const testcard::ProgramWatch watch = testcard::WatchBesideProgram(
        argv[2], std::chrono::seconds(300), beside ? &*beside : nullptr);
    std::printf("testcard_ideal: %s\n", watch.what.c_str());
    std::ofstream out(argv[3]);
    if (watch.figures) testcard::WriteWatch(out, *watch.figures);
    if (watch.figures && beside) testcard::WriteLags(argv[6], beside->LagsNs());
    return watch.figures ? 0 : 1;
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
    std::ifstream in(argv[6]);
    const std::optional<WakeLatenessFigures> figures = testcard::ReadWatch(in);
    if (!figures) {
      std::fprintf(stderr, "testcard_ideal: no watch of the machine in %s\n", argv[6]);
      return 1;
    }
    const testcard::MachineLateness machine(*figures);
    const std::int64_t lagNs = testcard::TruthLagNs(machine);
    std::vector<std::int64_t> besideLags;
    if (argc > 7) besideLags = testcard::ReadLags(argv[7]);
    const testcard::Bands b =
        testcard::IdealBands(*rec, recCount, *play, playCount, lagNs, &machine,
                             besideLags.empty() ? nullptr : &besideLags);
    const testcard::Bands alone = testcard::IdealBands(*rec, recCount, *play, playCount, lagNs);
    std::printf("truth_lag_us %lld\n", static_cast<long long>(lagNs / 1000));
    std::printf("rec_error_band %.6f %.6f\nrec_jitter_band %.6f %.6f\nplay_error_band %.6f %.6f\n",
                b.recError.low, b.recError.high, b.recJitter.low, b.recJitter.high, b.playError.low,
                b.playError.high);
    std::printf("alone %s\n", testcard::BandsText(alone).c_str());
    std::printf("machine %s\n", machine.Summary().c_str());
    if (argc > 7) std::printf("beside_lag %s\n", testcard::LagsText(besideLags).c_str());
    // The report lists stamps from buffer 1 on.
    const auto recStray =
        testcard::StampsBeyondTheMachine(*rec, ReadStamps(argv[4]), 1, lagNs, machine);
    const auto playStray =
        testcard::StampsBeyondTheMachine(*play, ReadStamps(argv[5]), 1, lagNs, machine);
    std::printf("rec_stray %zu\nrec_stray_text %s\n", recStray.size(),
                testcard::StraySummary(recStray).c_str());
    std::printf("play_stray %zu\nplay_stray_text %s\n", playStray.size(),
                testcard::StraySummary(playStray).c_str());
  }
  return 0;
}
