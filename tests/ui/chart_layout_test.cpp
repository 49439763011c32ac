// The chart layout's arithmetic: round ticks, bins centred on round
// values, labels that keep apart at any width and text size.
#include "platform/window/chart_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Labels of a monospaced font: `px` per character (a CJK character counts
// two).
LabelExtent Mono(double px) {
  return [px](const std::string& text) {
    double width = 0;
    for (unsigned char c : text) width += (c & 0xC0) == 0x80 ? 0 : (c < 0x80 ? px : 2 * px);
    return width;
  };
}

bool OneTwoFive(double step) {
  const double power = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
  const double m = step / power;
  return std::fabs(m - 1) < 1e-9 || std::fabs(m - 2) < 1e-9 || std::fabs(m - 5) < 1e-9;
}

TEST(ChartLayout, StepsAreOneTwoOrFiveTimesAPowerOfTen) {
  const struct {
    double value, step;
  } cases[] = {{0.3, 0.5}, {1, 1},       {1.01, 2},  {2.5, 5},
               {7, 10},    {128.8, 200}, {153, 200}, {0.04, 0.05}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(NiceStep(c.value), c.step) << c.value;
  EXPECT_EQ(AxisNumber(0.5), "0.5");
  EXPECT_EQ(AxisNumber(1000), "1000");
  EXPECT_EQ(AxisNumber(0.1 * 3), "0.3");
  EXPECT_EQ(AxisNumber(-1e-12), "0");
  EXPECT_EQ(Ticks(0, 1000, 200), (std::vector<double>{0, 200, 400, 600, 800, 1000}));
  EXPECT_EQ(Ticks(15, 25, 2), (std::vector<double>{16, 18, 20, 22, 24}));
}

// Ticks over ranges seen in the window (items 0..1000, intervals up to
// 60 ms or more, counts up to 1000) at the widths and text sizes of 1x and
// 2x: always a 1-2-5 step, labels apart, and never fewer ticks than fit.
TEST(ChartLayout, TickStepIsTheFinestRoundStepWhoseLabelsKeepApart) {
  const double ranges[][2] = {{0, 1000}, {0, 60}, {0, 140}, {0, 528}, {0, 7}, {15, 25}};
  for (const auto& r : ranges) {
    for (double length : {150.0, 300.0, 450.0, 900.0}) {
      for (double px : {6.0, 12.0}) {  // a character at 1x, and twice as wide
        const double gap = 10;
        const double step = TickStep(r[0], r[1], length, Mono(px), gap, 1);
        SCOPED_TRACE(testing::Message() << r[0] << ".." << r[1] << " in " << length << " px, " << px
                                        << " px a character: step " << step);
        EXPECT_TRUE(OneTwoFive(step));
        EXPECT_GE(step, 1);
        const std::vector<double> ticks = Ticks(r[0], r[1], step);
        for (std::size_t i = 1; i < ticks.size(); ++i) {
          const double apart = (ticks[i] - ticks[i - 1]) / (r[1] - r[0]) * length;
          const double room =
              (Mono(px)(AxisNumber(ticks[i])) + Mono(px)(AxisNumber(ticks[i - 1]))) / 2;
          EXPECT_GE(apart, room + gap);
        }
        // The next finer round step would crowd them (or is below 1).
        const double finer = step / (OneTwoFive(step / 2) ? 2 : 2.5);
        if (finer >= 1 && step < r[1] - r[0]) {
          const std::vector<double> more = Ticks(r[0], r[1], finer);
          bool crowded = false;
          for (std::size_t i = 1; i < more.size(); ++i) {
            const double apart = (more[i] - more[i - 1]) / (r[1] - r[0]) * length;
            crowded |=
                apart <
                (Mono(px)(AxisNumber(more[i])) + Mono(px)(AxisNumber(more[i - 1]))) / 2 + gap;
          }
          EXPECT_TRUE(crowded) << "step " << finer << " fits too";
        }
      }
    }
  }
}

TEST(ChartLayout, BinsAreCentredOnTheAnchorAndOnWholeOrHalfValues) {
  // A clean run: everything within a quarter millisecond of 20 ms is one
  // bar, centred on 20 ms; no bin has an edge at 20 ms.
  std::vector<double> clean;
  for (int i = 0; i < 1000; ++i) clean.push_back(20 + (i % 9 - 4) * 0.05);
  const ChartBins bins = MakeBins(clean, 15, 25, 20, 0.5, 64);
  EXPECT_DOUBLE_EQ(bins.width, 0.5);
  EXPECT_DOUBLE_EQ(bins.firstCentre, 15);
  ASSERT_EQ(bins.size(), 21);
  EXPECT_DOUBLE_EQ(bins.Centre(10), 20);
  EXPECT_EQ(bins.counts[10], 1000);
  EXPECT_EQ(bins.overflow, 0);

  // Ranges and bin counts of every kind: the width is round, at least the
  // least, the bins at most the most, every centre a whole or half value,
  // and 20 at a centre.
  const struct {
    double lo, hi;
    double width;
  } cases[] = {{15, 25, 0.5}, {0, 60, 1}, {0, 140, 5}, {17.3, 26.9, 0.5}, {0, 600, 10}};
  for (const auto& c : cases) {
    const ChartBins b = MakeBins({}, c.lo, c.hi, 20, 0.5, 64);
    SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi);
    EXPECT_DOUBLE_EQ(b.width, c.width);
    EXPECT_LE(b.size(), 64);
    EXPECT_LE(b.Centre(0) - b.width / 2, c.lo);
    EXPECT_GE(b.overflowAbove, c.hi);
    bool twenty = false;
    for (int i = 0; i < b.size(); ++i) {
      EXPECT_DOUBLE_EQ(std::fmod(b.Centre(i) * 2, 1), 0) << b.Centre(i);
      twenty |= b.Centre(i) == 20;
    }
    EXPECT_TRUE(twenty);
  }
}

TEST(ChartLayout, ValuesAboveTheLastBinAreCountedApart) {
  // A stall of 600 ms among 20 ms intervals, on a chart up to 60 ms.
  const ChartBins b = MakeBins({0.15, 19.9, 20.1, 20.26, 60.4, 60.6, 600}, 0, 60, 20, 0.5, 64);
  EXPECT_DOUBLE_EQ(b.width, 1);
  EXPECT_DOUBLE_EQ(b.overflowAbove, 60.5);
  EXPECT_EQ(b.overflow, 2);  // 60.6 and 600
  EXPECT_EQ(b.counts[0], 1);
  EXPECT_EQ(b.counts[20], 3);  // 19.9, 20.1, 20.26: within half a bin of 20
  EXPECT_EQ(b.counts[60], 1);
}

// Where each label stands, in pixels, and how wide it is.
struct Placed {
  double left, right;
};
std::vector<Placed> Place(const std::vector<BinLabel>& labels, double pxPerBin,
                          const LabelExtent& extent) {
  std::vector<Placed> out;
  for (const BinLabel& l : labels) {
    const double w = extent(l.text);
    out.push_back({l.position * pxPerBin - w / 2, l.position * pxPerBin + w / 2});
  }
  return out;
}

TEST(ChartLayout, BinLabelsNeverOverlapAndTheOverflowIsAlwaysNamed) {
  std::vector<double> stalled(995, 20.0);
  for (double v : {0.15, 0.15, 599.9, 110.0, 410.0}) stalled.push_back(v);
  const ChartBins withOverflow = MakeBins(stalled, 0, 60, 20, 0.5, 64);
  const ChartBins clean = MakeBins(std::vector<double>(1000, 20.0), 15, 25, 20, 0.5, 64);
  for (const ChartBins* bins : {&withOverflow, &clean}) {
    const int places = bins->size() + (bins->overflow > 0 ? 2 : 0);
    for (double plotWidth : {180.0, 300.0, 450.0, 900.0}) {
      for (double px : {6.0, 12.0}) {
        const double perBin = plotWidth / places;
        const std::vector<BinLabel> labels = BinLabels(*bins, perBin, Mono(px), 10);
        SCOPED_TRACE(testing::Message() << plotWidth << " px, " << px << " px a character");
        ASSERT_FALSE(labels.empty());
        const std::vector<Placed> at = Place(labels, perBin, Mono(px));
        for (std::size_t i = 1; i < at.size(); ++i) {
          EXPECT_GE(at[i].left, at[i - 1].right + 10)
              << labels[i - 1].text << " / " << labels[i].text;
        }
        if (bins->overflow > 0) {
          EXPECT_EQ(labels.back().text, "60.5超");
          EXPECT_EQ(labels.back().position, bins->size() + 1);
        }
        // Labels are centres at a round step, and 20 is among them while
        // more than one fits.
        bool twenty = false;
        for (const BinLabel& l : labels) twenty |= l.text == "20";
        if (labels.size() > 2) {
          EXPECT_TRUE(twenty);
        }
      }
    }
  }
}

TEST(ChartLayout, BinLabelsAreAsDenseAsTheRoomAllows) {
  const ChartBins bins = MakeBins({}, 15, 25, 20, 0.5, 64);  // 21 bins
  auto texts = [&](double perBin) {
    std::string all;
    for (const BinLabel& l : BinLabels(bins, perBin, Mono(6), 10)) all += l.text + " ";
    return all;
  };
  EXPECT_EQ(texts(40),
            "15 15.5 16 16.5 17 17.5 18 18.5 19 19.5 20 20.5 21 21.5 22 22.5 23 23.5 24 24.5 25 ");
  EXPECT_EQ(texts(20), "15 16 17 18 19 20 21 22 23 24 25 ");
  EXPECT_EQ(texts(8), "16 18 20 22 24 ");
  EXPECT_EQ(texts(1), "20 ");
}

TEST(ChartLayout, MarkTextsTakeTheFirstFreeRow) {
  const std::vector<MarkSpan> spans = {{100, 140}, {120, 160}, {130, 170}, {135, 175}, {200, 240}};
  EXPECT_EQ(MarkRows(spans, 3, 4), (std::vector<int>{0, 1, 2, -1, 0}));
  EXPECT_EQ(MarkRows({{0, 10}, {13, 20}}, 1, 4), (std::vector<int>{0, -1}));
  EXPECT_EQ(MarkRows({{0, 10}, {15, 20}}, 1, 4), (std::vector<int>{0, 0}));
}

}  // namespace
