// The long intervals of a measurement laid beside the late wake-ups that
// the watch saw: which the system drew out, which came from the device,
// and which cannot be told.
#include "analysis/interval_causes.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr std::uint64_t kStartUs = 5'000'000;  // the first completion, µs

// A recording of 1001 buffers 20 ms apart, with the listed intervals
// (buffer index, its length in µs) drawn out and the rest of the run moved
// along; playback not run.
std::unique_ptr<MeasurementTiming> Timing(std::vector<std::pair<int, std::uint64_t>> longOnes) {
  auto t = std::make_unique<MeasurementTiming>();
  std::uint64_t at = kStartUs;
  for (int i = 0; i < kStoreEntries; ++i) {
    if (i > 0) {
      std::uint64_t step = 20'000;
      for (const auto& [index, us] : longOnes)
        if (index == i) step = us;
      at += step;
    }
    t->recording.us[i] = at;
  }
  t->recording.count = kStoreEntries;
  t->playback.count = 0;
  return t;
}

std::int64_t EndNs(const MeasurementTiming& t, int i) {
  return static_cast<std::int64_t>(t.recording.us[i]) * 1000;
}

WakeLatenessFigures Watch(std::vector<LateWake> late, std::int64_t leftOut = 0) {
  WakeLatenessFigures w;
  w.wakes = 40'000;
  w.startNs = static_cast<std::int64_t>(kStartUs) * 1000 - 100 * kMs;
  w.endNs = w.startNs + 60'000 * kMs;
  w.late = std::move(late);
  w.lateLeftOut = leftOut;
  return w;
}

TEST(IntervalCauses, EachLongIntervalWithWhatTheWatchSaw) {
  // 27 ms at buffer 100, 45 ms at 300, 26 ms at 500; 19 and 21 ms are not long.
  const auto t = Timing({{100, 27'000}, {300, 45'000}, {500, 26'000}, {700, 24'900}});
  // A 7 ms late wake-up inside the first, a 1.5 ms one inside the third,
  // nothing inside the second; one before all of them.
  const WakeLatenessFigures w = Watch({{EndNs(*t, 50) - 3 * kMs, 2 * kMs},
                                       {EndNs(*t, 100) - 8 * kMs, 7 * kMs},
                                       {EndNs(*t, 500) - 2 * kMs, 1'500'000}});
  const std::vector<LongInterval> found = MatchLongIntervals(*t, &w);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].index, 100);
  EXPECT_EQ(found[0].cause, LongInterval::Cause::kLateWakeUp);
  EXPECT_EQ(found[0].wake.lateNs, 7 * kMs);
  EXPECT_TRUE(found[0].explains);
  EXPECT_EQ(found[1].index, 300);
  EXPECT_EQ(found[1].cause, LongInterval::Cause::kNotTheSystem);
  EXPECT_EQ(found[2].index, 500);
  EXPECT_EQ(found[2].cause, LongInterval::Cause::kLateWakeUp);
  EXPECT_FALSE(found[2].explains);  // 1.5 ms of 6 ms too long

  const auto f = LongIntervalFinding(found, w.startNs);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->check, "long_intervals");
  EXPECT_EQ(f->level, FindingLevel::kHarm);
  EXPECT_EQ(f->bears, FindingBears::kStampLag);
  ASSERT_EQ(f->evidence.size(), 3u);
  EXPECT_EQ(f->evidence[0],
            "録音の 100 番目の間隔 (27.0 ms、測定開始から 2.107 秒): この時刻に OS がスレッドを "
            "7.0 ms 遅れて起こしました");
  EXPECT_NE(f->evidence[1].find("1 ms を超える遅れはありませんでした"), std::string::npos);
  EXPECT_NE(f->text.find("3 個のうち 1 個"), std::string::npos) << f->text;
}

TEST(IntervalCauses, WhatCannotBeTold) {
  const auto t = Timing({{400, 30'000}});
  struct Case {
    const char* what;
    std::optional<WakeLatenessFigures> watch;
    LongInterval::Cause cause;
    FindingLevel level;
  };
  WakeLatenessFigures late = Watch({});
  late.startNs = EndNs(*t, 500);  // began after it
  const Case cases[] = {
      {"no watch", std::nullopt, LongInterval::Cause::kUnknown, FindingLevel::kUnknown},
      {"the watch began later", late, LongInterval::Cause::kUnknown, FindingLevel::kUnknown},
      {"the watch's list was full before it", Watch({{EndNs(*t, 10), 2 * kMs}}, 5),
       LongInterval::Cause::kUnknown, FindingLevel::kUnknown},
      {"full only after it", Watch({{EndNs(*t, 900), 2 * kMs}}, 5),
       LongInterval::Cause::kNotTheSystem, FindingLevel::kGood},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto found = MatchLongIntervals(*t, c.watch ? &*c.watch : nullptr);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].cause, c.cause);
    const auto f = LongIntervalFinding(found, 0);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->level, c.level);
  }
  const auto even = Timing({});
  EXPECT_TRUE(MatchLongIntervals(*even, nullptr).empty());
  EXPECT_FALSE(LongIntervalFinding({}, 0));
}

// Only the longest of each direction are looked at.
TEST(IntervalCauses, TheLongestOfEachDirection) {
  std::vector<std::pair<int, std::uint64_t>> many;
  for (int i = 1; i <= 20; ++i) many.push_back({i * 40, 25'000 + static_cast<std::uint64_t>(i)});
  const auto t = Timing(many);
  const auto found = MatchLongIntervals(*t, nullptr);
  ASSERT_EQ(found.size(), kMostLongIntervals);
  EXPECT_EQ(found.front().index, 13 * 40);  // the 8 longest, in time order
  EXPECT_EQ(found.back().index, 20 * 40);
}

}  // namespace
