// A whole recording and its playback through the engines on the test card,
// held to what an ideal 1 ms stamper reports for the card's logged true
// completions: both clock errors within 0.01 points, the recording jitter
// within 0.05 ms, and the same level. Real time: about 40 seconds a case.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <set>
#include <string>

#include "analysis/timing_statistics.h"
#include "audio/wave_player.h"
#include "audio/wave_recorder.h"
#include "platform/sound/wave_alsa.h"
#include "tests/core/playback_fixture.h"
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

  EXPECT_NEAR(rec.error, idealRec.statistics.error, 0.01) << "recording error";
  EXPECT_NEAR(recJitter, idealRec.jitter, 0.05) << "recording jitter";
  EXPECT_NEAR(play.error, idealPlay.statistics.error, 0.01) << "playback error";
  // The level is the ideal stamper's as far as the errors decide it: at a
  // band's bound either side's (LevelsNear).
  const std::set<int> levels =
      LevelsNear(idealRec.statistics.error, idealPlay.statistics.error, 0.01);
  EXPECT_TRUE(levels.count(LevelOf(rec.error, play.error)) == 1)
      << "level " << LevelOf(rec.error, play.error) << ", ideal "
      << LevelOf(idealRec.statistics.error, idealPlay.statistics.error);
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
      play.error, idealPlay.statistics.error, playCount, LevelOf(rec.error, play.error),
      LevelOf(idealRec.statistics.error, idealPlay.statistics.error));
}

INSTANTIATE_TEST_SUITE_P(TestCard, EngineTruth, ::testing::ValuesIn(TruthCases()),
                         [](const ::testing::TestParamInfo<CardSetting>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace testcard
