/*
 * Checks the interval figures and the text listings computed from a store of millisecond stamps.
 * The helpers build a store from a chosen list of intervals, so the total, average, error and
 * jitter are known beforehand and can be compared with the results. The listing tests then feed
 * such stores to the line, header and jitter-line functions and compare the report text exactly,
 * down to column widths and line ends.
 */
#include "analysis/timing_statistics.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A zeroed store holding `count` stamps, each `intervals[i - 1]` after the
// one before, the first at `first`.
std::unique_ptr<MeasurementStore> StoreWith(DWORD first, const std::vector<DWORD>& intervals) {
  auto store = std::make_unique<MeasurementStore>();
  // There is one more stamp than intervals: 1000 intervals need 1001 stamps, which fill the store,
  // so a longer list would write past its end.
  store->count = static_cast<int>(intervals.size()) + 1;
  store->stamps[0] = first;
  for (size_t i = 0; i < intervals.size(); ++i) {
    // DWORD addition wraps at 2^32, so a late `first` gives a run that crosses the wrap while the
    // intervals stay as asked.
    store->stamps[i + 1] = store->stamps[i] + intervals[i];
  }
  return store;
}

// `n` intervals of `base` ms, the first `longer` of them 1 ms longer (or,
// with a negative `longer`, the first -longer of them 1 ms shorter).
std::vector<DWORD> Intervals(int n, DWORD base, int longer = 0) {
  std::vector<DWORD> v(n, base);
  const int k = longer < 0 ? -longer : longer;
  for (int i = 0; i < k; ++i) v[i] = longer < 0 ? base - 1 : base + 1;
  return v;
}

// Splits at each CRLF. Text after the last CRLF counts as a line only if it isn't empty, so
// "a\r\n" gives one line and "a\r\n\r\n" gives two, the second empty.
std::vector<std::string> Lines(const CString& text) {
  std::vector<std::string> lines;
  const std::string& s = text.str();
  size_t start = 0;
  for (size_t end; (end = s.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(s.substr(start, end - start));
  }
  if (start < s.size()) lines.push_back(s.substr(start));
  return lines;
}

TEST(IntervalStatistics, AverageAndErrorFromTheTotal) {
  struct Case {
    const char* name;
    DWORD first;
    std::vector<DWORD> intervals;
    long count;
    DWORD total;
    float average;
    float error;
  };
  // The error is the shortfall from 20 ms in percent: (20 - average) * 5. With 40 intervals of 19
  // ms the total is 960 * 20 + 40 * 19 = 19960, the average 19.96 and the error +0.2; a slow run
  // comes out negative. The wrapping case starts 4096 ms before 2^32, so its 205th interval
  // crosses zero and the total holds only with unsigned differences.
  const Case cases[] = {
      {"nominal", 1000, Intervals(1000, 20), 1000, 20000, 20.0f, 0.0f},
      {"19960 ms", 1000, Intervals(1000, 20, -40), 1000, 19960, 19.96f, 0.2f},
      {"20200 ms", 1000, Intervals(1000, 20, 200), 1000, 20200, 20.2f, -1.0f},
      {"clock wraps inside the run", 0xFFFFF000u, Intervals(1000, 20), 1000, 20000, 20.0f, 0.0f},
      {"playback ended early", 7, Intervals(500, 20, 100), 500, 10100, 20.2f, -1.0f},
  };
  for (const Case& c : cases) {
    const auto store = StoreWith(c.first, c.intervals);
    const IntervalStatistics s = ComputeIntervalStatistics(*store);
    EXPECT_EQ(s.count, c.count) << c.name;
    EXPECT_EQ(s.total, c.total) << c.name;
    EXPECT_EQ(s.average, c.average) << c.name;
    EXPECT_EQ(s.error, c.error) << c.name;
  }
}

TEST(IntervalStatistics, ErrorComesFromTheUnroundedAverage) {
  // 19960 / 1000 in double gives (20 - 19.96) * 5 just above 0.2, which is
  // the float nearest 0.2; the float average would give 0.2000046.
  const auto store = StoreWith(0, Intervals(1000, 20, -40));
  const IntervalStatistics s = ComputeIntervalStatistics(*store);
  EXPECT_EQ(s.error, 0.2f);
  EXPECT_GT(static_cast<double>(s.error), 0.2);
  // Recomputing from the stored float average must give a different float; otherwise this case
  // couldn't tell the two ways apart.
  EXPECT_NE(s.error, static_cast<float>((20.0 - static_cast<double>(s.average)) * 5.0));
}

TEST(Jitter, PopulationDeviationAroundTheStoredAverage) {
  struct Case {
    const char* name;
    std::vector<DWORD> intervals;
    float average;
    double jitter;
  };
  std::vector<DWORD> alternating;
  for (int i = 0; i < 1000; ++i) alternating.push_back(i % 2 ? 30 : 10);
  const Case cases[] = {
      {"equal intervals", Intervals(1000, 20), 20.0f, 0.0},
      // 4% of the intervals 1 ms short: sqrt(0.04 * 0.96), divided by n.
      {"19960 ms", Intervals(1000, 20, -40), 19.96f, 0.195959},
      {"10 and 30 alternating", alternating, 20.0f, 10.0},
      {"one interval of a second", Intervals(2, 1000, 1), 1000.5f, 0.5},
  };
  for (const Case& c : cases) {
    const auto store = StoreWith(0xFFFFFFF0u, c.intervals);  // wraps in the first interval
    // The tolerance is tight enough to tell division by n from n - 1: the 19960 ms case would give
    // about 0.196057 with n - 1, and the pair 1001 and 1000 would give 0.707 instead of 0.5.
    EXPECT_NEAR(ComputeJitter(*store, static_cast<long>(c.intervals.size()), c.average), c.jitter,
                1e-5)
        << c.name;
  }
}

TEST(RecordingListing, OneLinePerIntervalBetweenHeaderAndJitterLine) {
  const auto store = StoreWith(5000, Intervals(1000, 20));
  CString report;
  AppendRecordingLines(report, *store, 1000);
  // The header goes in front of the lines already appended, while the jitter line goes at the end,
  // so it has to follow them.
  PrependRecordingHeader(report);
  AppendJitterLine(report, 0.195959f);
  const std::vector<std::string> lines = Lines(report);
  ASSERT_EQ(lines.size(), 3u + 1000u + 2u);
  EXPECT_EQ(lines[0], "Orvenda V2.0.1");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "録音測定データ");
  // Each line shows the stamp that ends its interval: 5000 + 20 for the first. The starting stamp
  // isn't listed.
  EXPECT_EQ(lines[3], "0001   00005020   020");
  EXPECT_EQ(lines[1002], "1000   00025000   020");
  EXPECT_EQ(lines[1003], "ゆらぎ度(標準偏差) = 0.195959");
  EXPECT_EQ(lines[1004], "");
  EXPECT_EQ(report.str().substr(report.GetLength() - 4), "\r\n\r\n");
}

TEST(RecordingListing, HeaderGoesBeforeLinesAlreadyThere) {
  CString report = "COUNT                                           07\r\n";
  PrependRecordingHeader(report);
  EXPECT_EQ(report,
            "Orvenda V2.0.1\r\n\r\n録音測定データ\r\nCOUNT                                         "
            "  07\r\n");
}

TEST(Listing, StampsPrintSignedAndColumnsAreNotCut) {
  // A stamp of 2^31 or more prints negative; an interval of 1000 ms or
  // more takes four digits.
  const auto store = StoreWith(0x7FFFFFF0u, {16, 20, 1234});
  CString recording;
  AppendRecordingLines(recording, *store, 3);
  EXPECT_EQ(recording,
            "0001   -2147483648   016\r\n"
            "0002   -2147483628   020\r\n"
            "0003   -2147482394   1234\r\n");
  CString playback;
  AppendPlaybackLines(playback, *store, 3);
  EXPECT_EQ(playback,
            "0001   -2147483648   016\r\n"
            "0002   -2147483628   020\r\n"
            "0003   -2147482394   1234\r\n");
  // The long negative stamps fill both layouts alike, so a small one is needed to show the
  // difference: 42 + 20 = 62 is padded to 8 digits for recording and 10 for playback.
  const auto small = StoreWith(42, {20});
  CString both;
  AppendRecordingLines(both, *small, 1);
  AppendPlaybackLines(both, *small, 1);
  EXPECT_EQ(both, "0001   00000062   020\r\n0001   0000000062   020\r\n");
}

TEST(PlaybackListing, EarlyEndListsItsOwnIntervals) {
  const auto store = StoreWith(100, Intervals(600, 20));  // count 601
  CString report = "before";
  // "before" has no line end, yet the title must come out as a line of its own, so the header has
  // to begin with a line break.
  AppendPlaybackHeader(report);
  const IntervalStatistics s = ComputeIntervalStatistics(*store);
  // The number of lines comes from the computed interval count, 600, not from the 601 stamps; the
  // last line is therefore 100 + 600 * 20 = 12100.
  AppendPlaybackLines(report, *store, s.count);
  const std::vector<std::string> lines = Lines(report);
  ASSERT_EQ(lines.size(), 2u + 600u);
  EXPECT_EQ(lines[0], "before");
  EXPECT_EQ(lines[1], "再生測定データ");
  EXPECT_EQ(lines[2], "0001   0000000120   020");
  EXPECT_EQ(lines[601], "0600   0000012100   020");
}

}  // namespace
