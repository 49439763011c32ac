// A whole latency measurement through the engine on the test card's loop,
// held to the card's truth: each echo found where the card's log puts it,
// the sound path the configured delay, and no number where nothing comes
// back. Real time: some 12 s a case; each case has a PCM of its own, so
// the cases run side by side.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/latency/loop_analysis.h"
#include "analysis/latency_engine.h"
#include "analysis/latency_text.h"
#include "platform/sound/wave_alsa.h"
#include "tests/testcard/ideal_stamper.h"
#include "tests/testcard/private_alsa.h"

namespace testcard {
namespace {

// Delays of 20, 120 and 480 ms at 0 and +-500 ppm, 2 ms of jitter, both
// pointer kinds; and a loop that sends nothing back.
const std::vector<CardSetting>& LatencyCards() {
  static const std::vector<CardSetting> cards = [] {
    std::vector<CardSetting> all;
    unsigned seed = 1;
    for (const double delay : {20.0, 120.0, 480.0}) {
      for (const double ppm : {0.0, 500.0, -500.0}) {
        CardSetting c;
        c.name = "delay" + std::to_string(static_cast<int>(delay)) + "_" +
                 (ppm > 0   ? "plus500"
                  : ppm < 0 ? "minus500"
                            : "zero");
        c.ppm = ppm;
        c.jitterUs = 2000;
        c.framePointer = seed % 2 == 0;
        c.seed = seed++;
        c.loopMs = delay;
        all.push_back(c);
      }
    }
    CardSetting silent{"silent_loop", 0, 2000, false, 99, 120, 0};
    all.push_back(silent);
    return all;
  }();
  return cards;
}

PrivateAlsa& Alsa() {
  static PrivateAlsa alsa(LatencyCards(), LatencyCards()[0].name);
  return alsa;
}

struct Measurement {
  LatencyRun run;
  LoopRecording recording;
  std::vector<CardRun> log;
};

Measurement Measure(const CardSetting& card) {
  Alsa().ClearLog(card.name);
  Measurement m;
  {
    AlsaWaveBackend alsa(AlsaWaveBackend::Options{card.name, card.name});
    ScopedWaveBackend useAlsa(alsa);
    CLatencyEngine engine;
    EXPECT_TRUE(engine.Start(ProbeTrain{}, nullptr));
    EXPECT_TRUE(engine.Finished(kLatencyMeasurementMs)) << "longer than the measurement's limit";
    if (!engine.Finished(5000)) return m;
    m.run = engine.Run();
    m.recording = engine.Recording();
  }
  m.log = ParseLogFile(Alsa().LogOf(card.name));
  return m;
}

class LatencyTruth : public ::testing::TestWithParam<std::string> {};

TEST_P(LatencyTruth, EchoesLieWhereTheCardPutsThemAndTheSoundPathIsItsDelay) {
  const CardSetting* card = nullptr;
  for (const CardSetting& c : LatencyCards())
    if (c.name == GetParam()) card = &c;
  ASSERT_TRUE(card);
  const Measurement m = Measure(*card);
  const LatencyResult& r = m.run.result;
  // A hiccup of a busy machine (an underrun, a late capture) leaves out the
  // probes it falls into, as on any machine; the rest must hold the truth.
  const std::string context =
      std::string(LatencyOutcomeText(m.run.outcome, true).c_str()) + " " + std::to_string(r.used) +
      " probes used, " + std::to_string(m.recording.troubles.size()) + " troubles, xruns " +
      std::to_string(m.run.input.xruns) + "/" + std::to_string(m.run.output.xruns) + ", stalls " +
      std::to_string(m.run.input.stalls) + "/" + std::to_string(m.run.output.stalls);
  ASSERT_EQ(m.run.outcome, LatencyOutcome::kMeasured) << context;
  EXPECT_GE(r.used, kMinimumProbes) << context;
  if (m.recording.troubles.empty()) {
    EXPECT_EQ(r.used, r.train.count) << context;
  }

  // Where the card's loop put each echo: the playback's frame n passed at
  // its start + n frames, and came back the delay later, in the capture's
  // frames from its own start.
  const CardRun* capture = LongestRun(m.log, true);
  const CardRun* playback = LongestRun(m.log, false);
  ASSERT_TRUE(capture && playback);
  const double frameNs = 1e9 / 8000 * (1 + card->ppm / 1e6);
  double worst = 0;
  for (const LatencyProbeResult& p : r.probes) {
    if (!p.used) continue;
    const double truth =
        (playback->startNs + p.outputFrame * frameNs + card->loopMs * 1e6 - capture->startNs) /
        frameNs;
    worst = std::max(worst, std::abs(p.captureFrame - truth));
  }
  RecordProperty("echoWorstFrames", std::to_string(worst));
  EXPECT_LT(worst, 0.01) << "frames from where the card put an echo";

  RecordProperty("roundTripMeanMs", std::to_string(r.roundTrip.meanMs));
  RecordProperty("roundTripSdMs", std::to_string(r.roundTrip.sdMs));
  EXPECT_GT(r.roundTrip.minMs, card->loopMs);
  if (r.soundPathKnown) {
    RecordProperty("soundPathMeanMs", std::to_string(r.soundPath.meanMs));
    RecordProperty("soundPathSdMs", std::to_string(r.soundPath.sdMs));
    EXPECT_NEAR(r.soundPath.meanMs, card->loopMs, 0.5);
    EXPECT_LT(r.soundPath.sdMs, 0.5);
  }
}

INSTANTIATE_TEST_SUITE_P(TestCard, LatencyTruth,
                         ::testing::Values("delay20_zero", "delay20_plus500", "delay20_minus500",
                                           "delay120_zero", "delay120_plus500", "delay120_minus500",
                                           "delay480_zero", "delay480_plus500",
                                           "delay480_minus500"));

TEST(LatencyTruthSilent, ALoopThatSendsNothingBackGivesNoNumber) {
  const Measurement m = Measure(LatencyCards().back());
  EXPECT_EQ(m.run.outcome, LatencyOutcome::kNoEcho);
  EXPECT_EQ(m.run.result.used, 0u);
  EXPECT_FALSE(m.run.result.soundPathKnown);
  // The capture was whole: the devices lost nothing.
  EXPECT_GE(m.recording.captured.size(), m.run.result.train.Frames());
}

}  // namespace
}  // namespace testcard
