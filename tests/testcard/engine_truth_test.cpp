// A whole recording and its playback through the engines on the test card,
// held to what an ideal 1 ms stamper reports for the card's logged true
// completions: both clock errors within 0.01 points, the recording jitter
// within 0.05 ms, and the same level, and no stamp later than the
// machine let any stamper be. A thread of the sound threads' priority on
// their CPU watches the machine's wake-ups throughout the run
// (tests/testcard/machine_lateness.h), and a plain stamper of the engines'
// shape stamps on a card of its own beside them (tests/testcard/bare_stamper.h):
// the ideal stamper may stamp as late as the machine woke a thread then, or
// as the plain stamper lagged, and the program's hand-over budget after
// that; its figures at every such lag are the truth. Real time: about 40
// seconds a case.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>

#include "analysis/quality_rating.h"
#include "analysis/timing_statistics.h"
#include "audio/wave_player.h"
#include "audio/wave_recorder.h"
#include "platform/sound/wake_lateness.h"
#include "platform/sound/wave_alsa.h"
#include "tests/core/playback_fixture.h"
#include "tests/testcard/bare_stamper.h"
#include "tests/testcard/ideal_stamper.h"
#include "tests/testcard/truth_cases.h"

namespace testcard {

void PrintTo(const CardSetting& c, std::ostream* os) {
  *os << c.name << " (" << c.ppm << " ppm, jitter " << c.jitterUs << " us, "
      << (c.framePointer ? "frame" : "period") << " pointer)";
}

namespace {

using playback_test::RecordingWindow;

class EngineTruth : public ::testing::TestWithParam<CardSetting> {};

TEST_P(EngineTruth, FiguresAreTheIdealStampers) {
  const CardSetting& card = GetParam();
  Alsa().ClearLog(card.name);
  // The process's first thread of real-time priority: the sound threads
  // join it on its CPU.
  WakeLatenessMonitor watch(TruthWatchOptions());
  ASSERT_TRUE(watch.Start());
  Alsa().ClearLog(CardBeside().name);
  BareStamper beside(CardBeside().name, Alsa().LogOf(CardBeside().name));
  ASSERT_TRUE(beside.Start()) << beside.Error();
  AlsaWaveBackend alsa(AlsaWaveBackend::Options{card.name, card.name});
  ScopedWaveBackend useAlsa(alsa);
  auto store = std::make_unique<MeasurementStore>();
  std::memset(store.get(), 0, sizeof(MeasurementStore));

  {
    RecordingWindow window;
    CWaveRecorder recorder;
    ASSERT_EQ(recorder.Start(store.get(), window.Wnd()), 1);
    ASSERT_TRUE(window.WaitFor(UWM_RECORD_DONE, std::chrono::seconds(40)))
        << store->count << " buffers recorded";
    recorder.StopCapture();
  }
  ASSERT_EQ(store->count, kStoreEntries);
  const IntervalStatistics rec = ComputeIntervalStatistics(*store);
  const float recJitter = ComputeJitter(*store, rec.count, rec.average);

  const std::vector<std::uint32_t> recStamps(store->stamps, store->stamps + store->count);

  // As the play button does: the stamps go, the sound stays.
  std::memset(store->stamps, 0, sizeof store->stamps);
  {
    RecordingWindow window;
    CWavePlayer player;
    player.Start(store.get(), window.Wnd());
    ASSERT_TRUE(window.WaitFor(UWM_PLAY_DONE, std::chrono::seconds(40)))
        << store->count << " buffers played";
    player.Stop();
  }
  ASSERT_GE(store->count, 501);
  const int playCount = store->count;
  const IntervalStatistics play = ComputeIntervalStatistics(*store);

  const MachineLateness machine(watch.Stop());
  beside.Stop();
  const std::vector<std::int64_t> besideLags = beside.LagsNs();
  const std::vector<CardRun> runs = ParseLogFile(Alsa().LogOf(card.name));
  const CardRun* recRun = LongestRun(runs, true);
  const CardRun* playRun = LongestRun(runs, false);
  ASSERT_NE(recRun, nullptr);
  ASSERT_NE(playRun, nullptr);
  EXPECT_FALSE(recRun->xrun) << "the card overran while recording";
  EXPECT_FALSE(playRun->xrun) << "the card underran while playing";
  const std::vector<std::uint32_t> recIdeal = IdealStamps(*recRun, kStoreEntries);
  const std::vector<std::uint32_t> playIdeal = IdealStamps(*playRun, playCount);
  ASSERT_EQ(recIdeal.size(), static_cast<std::size_t>(kStoreEntries));
  ASSERT_EQ(playIdeal.size(), static_cast<std::size_t>(playCount));
  const Figures idealRec = FiguresOf(recIdeal);
  const Figures idealPlay = FiguresOf(playIdeal);

  const std::vector<std::uint32_t> playStamps(store->stamps, store->stamps + playCount);
  const std::string recLag = LagSummary(recStamps, recIdeal);
  const std::string playLag = LagSummary(playStamps, playIdeal);
  const std::int64_t lagNs = TruthLagNs(machine);
  const Bands alone = IdealBands(*recRun, kStoreEntries, *playRun, playCount, lagNs);
  const Bands truth =
      IdealBands(*recRun, kStoreEntries, *playRun, playCount, lagNs, &machine, &besideLags);
  std::ostringstream within;
  within << "ideal stamper lagging 0-" << lagNs / 1000
         << " us after the machine let it wake, or as the plain stamper beside ("
         << LagsText(besideLags) << "): " << BandsText(truth)
         << " (on a machine that woke it on time: " << BandsText(alone) << ")";
  const std::vector<StrayStamp> recStray =
      StampsBeyondTheMachine(*recRun, recStamps, 0, lagNs, machine);
  const std::vector<StrayStamp> playStray =
      StampsBeyondTheMachine(*playRun, playStamps, 0, lagNs, machine);
  EXPECT_TRUE(recStray.empty()) << "recording: " << StraySummary(recStray) << "; "
                                << machine.Summary() << "; " << recLag;
  EXPECT_TRUE(playStray.empty()) << "playback: " << StraySummary(playStray) << "; "
                                 << machine.Summary() << "; " << playLag;
  EXPECT_TRUE(truth.recError.Holds(rec.error, 0.01))
      << "recording error " << rec.error << "; " << within.str() << "; " << recLag;
  EXPECT_TRUE(truth.recJitter.Holds(recJitter, 0.05))
      << "recording jitter " << recJitter << "; " << within.str() << "; " << recLag;
  EXPECT_TRUE(truth.playError.Holds(play.error, 0.01))
      << "playback error " << play.error << "; " << within.str() << "; " << playLag;
  // The level is the ideal stamper's as far as the errors decide it: at a
  // band's bound either side's (LevelsNear).
  const std::set<int> levels =
      LevelsNear(idealRec.statistics.error, idealPlay.statistics.error, 0.01);
  EXPECT_TRUE(levels.count(QualityLevel(rec.error, play.error)) == 1)
      << "level " << QualityLevel(rec.error, play.error) << ", ideal "
      << QualityLevel(idealRec.statistics.error, idealPlay.statistics.error);
  EXPECT_EQ(playCount, kStoreEntries) << "the playback ended early";

  RecordProperty("rec_error", std::to_string(rec.error));
  RecordProperty("rec_error_ideal", std::to_string(idealRec.statistics.error));
  RecordProperty("rec_jitter", std::to_string(recJitter));
  RecordProperty("rec_jitter_ideal", std::to_string(idealRec.jitter));
  RecordProperty("play_error", std::to_string(play.error));
  RecordProperty("play_error_ideal", std::to_string(idealPlay.statistics.error));
  std::printf(
      "%s: recording error %.4f (ideal %.4f), jitter %.4f (ideal %.4f); playback error "
      "%.4f (ideal %.4f), %d stamps; level %d (ideal %d)\n",
      card.name.c_str(), rec.error, idealRec.statistics.error, recJitter, idealRec.jitter,
      play.error, idealPlay.statistics.error, playCount, QualityLevel(rec.error, play.error),
      QualityLevel(idealRec.statistics.error, idealPlay.statistics.error));
  std::printf("%s\n%s\nrecording %s\nplayback %s\n", machine.Summary().c_str(),
              within.str().c_str(), recLag.c_str(), playLag.c_str());
}

INSTANTIATE_TEST_SUITE_P(TestCard, EngineTruth, ::testing::ValuesIn(TruthCases()),
                         [](const ::testing::TestParamInfo<CardSetting>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace testcard
