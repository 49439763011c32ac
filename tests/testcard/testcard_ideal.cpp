// What an ideal 1 ms stamper reports for a test card's log: the figures of
// the longest recording run and the longest playback run in it.
//
//   testcard_ideal LOG [RECORDED [PLAYED]]
//
// RECORDED and PLAYED are the numbers of stamps to take (1001 each unless
// told: a playback that ended early has fewer). Prints one "name value"
// line per figure: rec_error, rec_average, rec_jitter, play_error,
// play_average, play_count, level; and rec_xrun / play_xrun (1 when the
// card overran or underran in that run).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "audio/measurement_store.h"
#include "tests/testcard/ideal_stamper.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: testcard_ideal LOG [RECORDED [PLAYED]]\n");
    return 2;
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
              testcard::LevelOf(r.statistics.error, p.statistics.error), rec->xrun ? 1 : 0,
              play->xrun ? 1 : 0);
  // The levels any stamper within the errors' tolerance may give.
  std::printf("levels");
  for (int level : testcard::LevelsNear(r.statistics.error, p.statistics.error, 0.01))
    std::printf(" %d", level);
  std::printf("\n");
  return 0;
}
