// The precise figures against the truth injected into the simulated card,
// on the virtual clock: whole recording and playback measurements through
// the engines, their microsecond times analysed.
#include "analysis/timing_insight.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>

#include "audio/measurement_timing.h"
#include "audio/wave_recorder.h"
#include "tests/core/playback_fixture.h"

namespace {

using K = SimClockEvent::Kind;
using playback_test::MakeStore;
using playback_test::RecordingWindow;

struct InjectedCard {
  const char* name;
  SimCardTiming timing;
  // The truth to find.
  double ppm;
  double ppmTolerance;
  int gaps;       // intervals longer than two periods
  double gapMs;   // the longest of them, ± one buffer
  int minBurst;   // at least this many buffers came back together
  bool lostData;  // the device counted xruns
};

std::string CaseName(const ::testing::TestParamInfo<InjectedCard>& info) { return info.param.name; }
void PrintTo(const InjectedCard& card, std::ostream* os) { *os << card.name; }

// Tolerances: ±5 ppm where only the virtual clock's 1 ms steps blur the
// times. With 2 ms of jitter (0, 1 or 2 ms late, uniformly) the stamps
// scatter by about 0.85 ms, and a line through 1001 of them has a standard
// error of about 5 ppm in its rate: ±15 ppm is three of those.
const InjectedCard kCards[] = {
    {"Nominal", {}, 0, 5, 0, 0, 0, false},
    {"Fast500", {500, 0, 1, {}}, 500, 5, 0, 0, 0, false},
    {"Slow500", {-500, 0, 1, {}}, -500, 5, 0, 0, 0, false},
    {"Fast500Jitter2", {500, 2, 7, {}}, 500, 15, 0, 0, 0, false},
    // The card's clock stands still for 3 s: one gap, the rate untouched.
    {"Fast500Jitter2Stall3s", {500, 2, 7, {{K::kStall, 5000, 3000}}}, 500, 15, 1, 3020, 0, false},
    // The card leaps 3 s: what fell due comes back at once, the rest is lost.
    {"Fast500Jitter2Jump3s", {500, 2, 7, {{K::kJump, 5000, 3000}}}, 500, 15, 0, 0, 5, true},
};

class RecordingOnInjectedCard : public ::testing::TestWithParam<InjectedCard> {
 protected:
  VirtualClock clock{1000};
  ScopedClock useClock{clock};
  SimulatedSoundCard card;
  ScopedWaveBackend useCard{card};
  RecordingWindow window;
  std::unique_ptr<MeasurementStore> store = MakeStore();
  std::unique_ptr<MeasurementTiming> timing = std::make_unique<MeasurementTiming>();
};

void ExpectTruth(const InjectedCard& c, const TimingFigures& f, const DirectionTiming& t) {
  // A stall or a leap moves the line's offset, not its slope.
  EXPECT_NEAR(f.rateErrorPpm, c.ppm, c.ppmTolerance);
  EXPECT_TRUE(f.rateKnown);
  EXPECT_EQ(static_cast<int>(f.gaps.size()), c.gaps);
  if (c.gaps > 0) {
    EXPECT_NEAR(f.longestGap.us / 1000.0, c.gapMs, 22.0);
    EXPECT_EQ(f.longestGap.index, f.gaps.front().index);
  } else {
    EXPECT_LE(f.maxUs, 2 * kNominalPeriodUs);
  }
  if (c.minBurst > 0) {
    EXPECT_GE(f.longestBurst, c.minBurst);
  } else {
    EXPECT_EQ(f.longestBurst, 0);
  }
  ASSERT_TRUE(t.deviceRead);
  EXPECT_EQ(t.device.xruns > 0, c.lostData) << t.device.xruns;
  EXPECT_STREQ(t.device.source, "simulated");
  // Order of the figures, whatever the card.
  EXPECT_LE(f.minUs, f.medianUs);
  EXPECT_LE(f.medianUs, f.p99Us);
  EXPECT_LE(f.p99Us, f.p999Us);
  EXPECT_LE(f.p999Us, f.maxUs);
}

TEST_P(RecordingOnInjectedCard, FiguresMatchTheInjectedTruth) {
  const InjectedCard& c = GetParam();
  card.SetTiming(SimDirection::kIn, c.timing);
  CWaveRecorder recorder;
  recorder.SetTiming(&timing->recording);
  ASSERT_EQ(recorder.Start(store.get(), window.Wnd()), TRUE);
  ASSERT_TRUE(clock.RunUntil([&] { return !window.Of(UWM_RECORD_DONE).empty(); }, 40000));
  recorder.StopCapture();

  ASSERT_EQ(store->count, kStoreEntries);
  // Each microsecond time is the stamp's moment.
  for (int i = 0; i < kStoreEntries; ++i) {
    ASSERT_EQ(static_cast<DWORD>(timing->recording.us[i] / 1000), store->stamps[i]) << i;
    ASSERT_EQ(timing->recording.us[i] % 1000, 0u) << "the virtual clock moves in whole ms";
  }
  const TimingFigures f = AnalyseTiming(timing->recording.us, store->count);
  EXPECT_EQ(f.intervals, 1000);
  ExpectTruth(c, f, timing->recording);
  if (c.timing.jitterMs == 0 && c.timing.events.empty()) {
    EXPECT_LE(f.maxUs - f.minUs, 1000.0) << "only the 1 ms quantisation";
  }
}

INSTANTIATE_TEST_SUITE_P(Cards, RecordingOnInjectedCard, ::testing::ValuesIn(kCards), CaseName);

class PlaybackOnInjectedCard : public playback_test::PlaybackTest,
                               public ::testing::WithParamInterface<InjectedCard> {
 protected:
  std::unique_ptr<MeasurementTiming> timing = std::make_unique<MeasurementTiming>();
};

TEST_P(PlaybackOnInjectedCard, FiguresMatchTheInjectedTruth) {
  const InjectedCard& c = GetParam();
  m_card.SetTiming(SimDirection::kOut, c.timing);
  auto player = std::make_unique<playback_test::PlayerProbe>();
  player->SetTiming(&timing->playback);
  player->Start(m_store.get(), m_window.Wnd());
  ASSERT_TRUE(m_clock.RunUntil([&] { return !m_window.Of(UWM_PLAY_DONE).empty(); }, 60000));
  player->Stop();

  const int count = m_store->count;
  ASSERT_GE(count, 501);
  for (int i = 0; i < count; ++i) {
    ASSERT_EQ(static_cast<DWORD>(timing->playback.us[i] / 1000), m_store->stamps[i]) << i;
  }
  const TimingFigures f = AnalyseTiming(timing->playback.us, count);
  if (c.minBurst > 0) {
    // A leap of the output clock ends playback at the first two
    // completions in one millisecond: the burst is those two.
    EXPECT_GE(f.longestBurst, 2);
    EXPECT_TRUE(f.rateKnown);
    return;
  }
  ExpectTruth(c, f, timing->playback);
}

INSTANTIATE_TEST_SUITE_P(Cards, PlaybackOnInjectedCard, ::testing::ValuesIn(kCards), CaseName);

// Figures of hand-made times, where the truth is exact.
TEST(AnalyseTiming, ExactFiguresOfAHandMadeRun) {
  // 1000 intervals of 20 ms, one of them 3 s: the stall.
  std::uint64_t us[1001];
  us[0] = 5'000'000;
  for (int i = 1; i <= 1000; ++i) us[i] = us[i - 1] + (i == 400 ? 3'008'000 : 20'000);
  const TimingFigures f = AnalyseTiming(us, 1001);
  EXPECT_EQ(f.intervals, 1000);
  EXPECT_DOUBLE_EQ(f.minUs, 20000);
  EXPECT_DOUBLE_EQ(f.maxUs, 3008000);
  EXPECT_DOUBLE_EQ(f.medianUs, 20000);
  EXPECT_DOUBLE_EQ(f.p99Us, 20000);
  EXPECT_DOUBLE_EQ(f.p999Us, 20000);  // rank 1000 of 1000 is the stall only at p100
  EXPECT_DOUBLE_EQ(f.meanUs, (999 * 20000.0 + 3008000) / 1000);
  ASSERT_EQ(f.gaps.size(), 1u);
  EXPECT_EQ(f.gaps[0].index, 400);
  EXPECT_EQ(f.longestGap.index, 400);
  EXPECT_NEAR(f.rateErrorPpm, 0, 1e-6);
  EXPECT_EQ(f.longestBurst, 0);
}

TEST(AnalyseTiming, BurstAndEdgeCounts) {
  // Six buffers back within 1 ms of each other after a 120 ms hole.
  std::uint64_t us[20];
  us[0] = 0;
  for (int i = 1; i < 20; ++i)
    us[i] = us[i - 1] + (i == 8 ? 120'000 : (i > 8 && i <= 13) ? 200 : 20'000);
  const TimingFigures f = AnalyseTiming(us, 20);
  EXPECT_EQ(f.longestBurst, 6);
  EXPECT_EQ(f.burstStart, 8);
  ASSERT_EQ(f.gaps.size(), 1u);
  EXPECT_EQ(f.gaps[0].index, 8);

  // Fewer than two times: nothing to say, and nothing is made up.
  const TimingFigures one = AnalyseTiming(us, 1);
  EXPECT_EQ(one.intervals, 0);
  EXPECT_FALSE(one.rateKnown);
  EXPECT_FALSE(AnalyseTiming(us, 0).rateKnown);
}

}  // namespace
