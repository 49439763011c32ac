// The ideal stamper on logs written for the test: which period completes
// which buffer, the flooring to whole milliseconds, the choice of run, and
// the program's own figures of the result.
#include "tests/testcard/ideal_stamper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "analysis/quality_rating.h"

namespace testcard {
namespace {

// A log of one run of `direction` with `periods` completions of 10 ms
// (80 frames at 8000 Hz) from `startNs`, each `stepNs` apart.
std::string LogOf(const char* direction, std::int64_t startNs, std::int64_t stepNs, int periods,
                  unsigned periodFrames = 80) {
  std::ostringstream out;
  out << direction << " start " << startNs << " 8000 " << periodFrames << "\n";
  for (int k = 1; k <= periods; ++k)
    out << direction << " " << k << " " << startNs + k * stepNs << "\n";
  out << direction << " stop " << startNs + (periods + 1) * stepNs << "\n";
  return out.str();
}

TEST(IdealStamper, BufferOfTwoPeriodsCompletesWithItsSecondAndStampsAreFloored) {
  // Periods every 10.0004 ms from 5.0006 s: buffer i ends with period 2(i+1).
  std::istringstream log(LogOf("capture", 5'000'600'000, 10'000'400, 40));
  const std::vector<CardRun> runs = ParseLog(log);
  ASSERT_EQ(runs.size(), 1u);
  const std::vector<std::uint32_t> stamps = IdealStamps(runs[0], 20);
  ASSERT_EQ(stamps.size(), 20u);
  for (int i = 0; i < 20; ++i) {
    const std::int64_t ns = 5'000'600'000 + 2 * (i + 1) * std::int64_t{10'000'400};
    EXPECT_EQ(stamps[i], static_cast<std::uint32_t>(ns / 1'000'000)) << i;
  }
  EXPECT_EQ(stamps[0], 5020u);  // 5.0206008 s: floored, not rounded
  // Fewer completions than asked: as many stamps as there are buffers done.
  EXPECT_EQ(IdealStamps(runs[0], 30).size(), 20u);
}

TEST(IdealStamper, PeriodsOfOtherSizesMapByTheBuffersLastFrame) {
  // Periods of 100 frames: buffer 0 (frames 0..159) ends in period 2,
  // buffer 1 (160..319) in period 4, buffer 2 (320..479) in period 5.
  std::istringstream log(LogOf("playback", 0, 12'500'000, 10, 100));
  const std::vector<CardRun> runs = ParseLog(log);
  const std::vector<std::uint32_t> stamps = IdealStamps(runs[0], 3);
  EXPECT_EQ(stamps, (std::vector<std::uint32_t>{25, 50, 62}));
}

TEST(IdealStamper, LongestRunOfEachDirectionIsTheMeasurement) {
  // A short tone on the playback device before the measurement, a capture
  // run in between, and an underrun in the measurement's run.
  std::string text = LogOf("playback", 1'000'000, 10'000'000, 5) +
                     LogOf("capture", 2'000'000, 10'000'000, 30) +
                     LogOf("playback", 9'000'000, 10'000'000, 50);
  text.insert(text.rfind("playback stop"), "playback xrun 50 509000000\n");
  std::istringstream log(text);
  const std::vector<CardRun> runs = ParseLog(log);
  ASSERT_EQ(runs.size(), 3u);
  const CardRun* play = LongestRun(runs, false);
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(play->completionsNs.size(), 50u);
  EXPECT_TRUE(play->xrun);
  EXPECT_FALSE(runs[0].xrun);
  EXPECT_EQ(LongestRun(runs, true)->completionsNs.size(), 30u);
}

TEST(IdealStamper, FiguresAndLevelAreTheProgramsFormulas) {
  // +2000 ppm: buffers every 20.04 ms, so 1000 intervals take 20040 ms.
  std::istringstream log(LogOf("capture", 0, 10'020'000, 2002));
  const std::vector<CardRun> runs = ParseLog(log);
  const std::vector<std::uint32_t> stamps = IdealStamps(runs[0], 1001);
  ASSERT_EQ(stamps.size(), 1001u);
  const Figures f = FiguresOf(stamps);
  EXPECT_EQ(f.statistics.count, 1000);
  EXPECT_EQ(f.statistics.total, 20040u);
  EXPECT_FLOAT_EQ(f.statistics.error, -0.2f);
  // Intervals of 20 and 21 ms (floored 20.04 ms steps): 40 of 21 in 1000.
  EXPECT_NEAR(f.jitter, std::sqrt(0.04 * 0.96), 0.01);
  // -0.2 is the middle band: level 8 beside an inside error.
  EXPECT_EQ(QualityLevel(0.0f, f.statistics.error), 8);
}

// Completions 0.95 ms and 0.40 ms past a tick by turns: a stamper 0.1 ms
// late moves every other stamp across a tick, one 0.04 ms late none.
TEST(IdealStamper, BandsHoldTheFiguresOfEveryLagUpToTheBound) {
  std::ostringstream out;
  out << "capture start 5000000000 8000 80\n";
  for (std::int64_t k = 1; k <= 60; ++k)
    out << "capture " << k << " "
        << 5'000'000'000 + k * 10'000'000 + (k % 4 == 0 ? 950'000 : 400'000) << "\n";
  out << "capture stop 5700000000\n";
  std::istringstream log(out.str());
  const std::vector<CardRun> runs = ParseLog(log);
  ASSERT_EQ(runs.size(), 1u);

  const Bands near = IdealBands(runs[0], 30, runs[0], 30, 40'000);
  EXPECT_FLOAT_EQ(near.recJitter.low, 0);
  EXPECT_FLOAT_EQ(near.recJitter.high, 0);
  EXPECT_FALSE(near.recJitter.Holds(0.5f, 0.05));

  const Bands far = IdealBands(runs[0], 30, runs[0], 30, 100'000);
  EXPECT_FLOAT_EQ(far.recJitter.low, 0);
  EXPECT_NEAR(far.recJitter.high, 1.0, 0.05);
  EXPECT_TRUE(far.recJitter.Holds(0.5f, 0.05));
  EXPECT_FALSE(far.recJitter.Holds(1.2f, 0.05));
  // The error moves by one millisecond of the 29 intervals' 580 at most.
  EXPECT_LE(far.recError.high - far.recError.low, 100.0 / 580 + 1e-4);
}

// Completions half a millisecond past a tick, and a plain stamper beside
// the run whose lags are given: one that lagged by turns 0.1 and 0.6 ms
// moves every other stamp across a tick, where no constant lag up to the
// bound does; its stalls of a millisecond or more excuse nothing.
TEST(IdealStamper, BandsHoldAStamperThatLaggedAsThePlainOneBeside) {
  std::ostringstream out;
  out << "capture start 5000000000 8000 80\n";
  for (std::int64_t k = 1; k <= 60; ++k)
    out << "capture " << k << " " << 5'000'000'000 + k * 10'000'000 + 500'000 << "\n";
  out << "capture stop 5700000000\n";
  std::istringstream log(out.str());
  const std::vector<CardRun> runs = ParseLog(log);
  ASSERT_EQ(runs.size(), 1u);
  const struct {
    const char* what;
    std::vector<std::int64_t> lagsNs;
    bool widens;
  } cases[] = {
      {"steady", {50'000, 60'000}, false},
      {"by turns", {100'000, 100'000, 600'000, 600'000}, true},
      {"stalls", {50'000, 50'000, 5'000'000, 5'000'000}, false},
  };
  for (const auto& c : cases) {
    const Bands b = IdealBands(runs[0], 30, runs[0], 30, 100'000, nullptr, &c.lagsNs);
    EXPECT_FLOAT_EQ(b.recJitter.low, 0) << c.what;
    if (c.widens)
      EXPECT_NEAR(b.recJitter.high, 1.0, 0.05) << c.what;
    else
      EXPECT_FLOAT_EQ(b.recJitter.high, 0) << c.what;
  }
}

}  // namespace
}  // namespace testcard
