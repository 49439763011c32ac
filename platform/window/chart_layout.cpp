/*
 * Chooses round axis steps, sorts values into histogram bins and decides which labels and mark
 * texts fit. NiceStep gives a starting step on the 1-2-5 ladder and NextStep climbs it until the
 * labels stand apart or a limit is reached; TickStep, MakeBins and BinLabels all search this way.
 * Positions come from whole multiples of a step, and small tolerances keep binary rounding from
 * losing a tick or shifting a value to the wrong bin.
 */
#include "platform/window/chart_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kEps = 1e-9;

// The 1-2-5 step after `step`.
double NextStep(double step) {
  const double power = std::pow(10.0, std::floor(std::log10(step) + kEps));
  const double mantissa = step / power;
  // The limits lie between 1, 2 and 5, so a slightly inexact mantissa still picks the right
  // successor: 20 has mantissa 2 and gives 50.
  if (mantissa < 1.5) return 2 * power;
  if (mantissa < 3.5) return 5 * power;
  return 10 * power;
}

// Whether `value` is a whole multiple of `step`, within rounding.
bool MultipleOf(double value, double step) {
  const double q = value / step;
  // In doubles 0.3 / 0.1 comes out just under 3, hence the tolerance.
  return std::fabs(q - std::round(q)) < 1e-6;
}

// Labels at `at` pixels, in order: each pair keeps `gapPx` between them.
bool Apart(const std::vector<double>& at, const std::vector<double>& extent, double gapPx) {
  for (std::size_t i = 1; i < at.size(); ++i) {
    // Labels are centred on their positions, so widths 20 and 30 with a gap of 10 need 35 pixels
    // between centres.
    if (at[i] - at[i - 1] < (extent[i] + extent[i - 1]) / 2 + gapPx) return false;
  }
  return true;
}

}  // namespace

double NiceStep(double value) {
  // Zero, negative and NaN values all end here.
  if (!(value > 0)) return 1;
  const double power = std::pow(10.0, std::floor(std::log10(value)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    // For 30 the power is 10; 10 and 20 are too small, so 50 is returned.
    if (m * power >= value * (1 - kEps)) return m * power;
  }
  return 10 * power;
}

std::string AxisNumber(double value) {
  if (std::fabs(value) < 1e-9) value = 0;  // no "-0"
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::vector<double> Ticks(double lo, double hi, double step) {
  std::vector<double> ticks;
  if (!(step > 0) || hi < lo) return ticks;
  // Counting in whole multiples avoids the error that repeated addition would build up. For [3,
  // 10] and step 5, k runs from 1 to 2, giving 5 and 10.
  const long long first = static_cast<long long>(std::ceil(lo / step - 1e-6));
  const long long last = static_cast<long long>(std::floor(hi / step + 1e-6));
  for (long long k = first; k <= last; ++k) ticks.push_back(static_cast<double>(k) * step);
  return ticks;
}

double TickStep(double lo, double hi, double lengthPx, const LabelExtent& extent, double gapPx,
                double minStep) {
  const double span = hi - lo;
  if (!(span > 0) || !(lengthPx > 0)) return minStep > 0 ? NiceStep(minStep) : 1;
  // Start where at most a few hundred ticks could stand.
  double step = NiceStep(std::max(minStep, span / 400));
  for (;; step = NextStep(step)) {
    const std::vector<double> ticks = Ticks(lo, hi, step);
    // Ends the search even if the labels still overlap.
    if (step >= span || ticks.size() <= 1) return step;
    std::vector<double> at, ext;
    for (double t : ticks) {
      at.push_back((t - lo) / span * lengthPx);
      ext.push_back(extent(AxisNumber(t)));
    }
    // With [0, 100] on 200 pixels, labels 20 wide and a gap of 10, step 10 leaves 20 pixels where
    // 30 are needed; step 20 leaves 40 and is taken.
    if (Apart(at, ext, gapPx)) return step;
  }
}

ChartBins MakeBins(const std::vector<double>& values, double lo, double hi, double anchor,
                   double minWidth, int maxBins) {
  ChartBins bins;
  if (hi < lo) std::swap(lo, hi);
  maxBins = std::max(maxBins, 1);
  double width = NiceStep(std::max(minWidth, (hi - lo) / maxBins));
  // Captures width by reference, so widening changes the result. A value on the edge between two
  // bins goes to the upper one.
  auto index = [&](double v) {  // of the bin around v, counted from the anchor
    return static_cast<long long>(std::floor((v - anchor) / width + 0.5 + kEps));
  };
  while (index(hi) - index(lo) + 1 > maxBins) width = NextStep(width);
  // Centring can need one bin more than the division suggests: 0 to 10 in at most 5 bins starts at
  // width 2, which needs 6, so the width becomes 5 with 3 bins.
  const long long first = index(lo);
  const long long last = index(hi);
  bins.width = width;
  bins.firstCentre = anchor + static_cast<double>(first) * width;
  bins.counts.assign(static_cast<std::size_t>(last - first + 1), 0);
  bins.overflowAbove = bins.Centre(bins.size() - 1) + width / 2;
  for (double v : values) {
    const long long k = index(v);
    if (k > last) {
      bins.overflow += 1;
    } else {
      // Values below the first bin are counted in it, which keeps the subscript in range.
      bins.counts[static_cast<std::size_t>(std::max(k, first) - first)] += 1;
    }
  }
  return bins;
}

std::vector<BinLabel> BinLabels(const ChartBins& bins, double pxPerBin, const LabelExtent& extent,
                                double gapPx) {
  std::vector<BinLabel> labels;
  if (bins.counts.empty()) return labels;
  BinLabel overflow;
  const bool hasOverflow = bins.overflow > 0;
  if (hasOverflow) {
    overflow.position = bins.size() + 1;
    overflow.text = AxisNumber(bins.overflowAbove) + "超";
  }
  const double overflowExtent = hasOverflow ? extent(overflow.text) : 0;
  const double lastStep = bins.width * bins.size() * 10;
  std::vector<BinLabel> wider;  // the labels of the step before
  for (double step = bins.width;; step = NextStep(step)) {
    // For bins 2 wide, step 5 is skipped and 10 comes next.
    if (!MultipleOf(step, bins.width) && step < lastStep) continue;
    std::vector<BinLabel> candidate;
    std::vector<double> at, ext;
    for (int i = 0; i < bins.size(); ++i) {
      if (!MultipleOf(bins.Centre(i), step)) continue;
      BinLabel label{static_cast<double>(i), AxisNumber(bins.Centre(i))};
      const double e = extent(label.text);
      const double clear = (e + overflowExtent) / 2 + gapPx;
      if (hasOverflow && (overflow.position - i) * pxPerBin < clear) continue;
      candidate.push_back(label);
      at.push_back(i * pxPerBin);
      ext.push_back(e);
    }
    if (candidate.empty() && !wider.empty()) {
      // No centre at this step: the last step's label nearest the middle.
      const double middle = (bins.size() - 1) / 2.0;
      // Centres 12, 14 and 16 have no multiple of 10, so if they are too crowded at step 2, only
      // 14 is labelled.
      labels.push_back(*std::min_element(
          wider.begin(), wider.end(), [middle](const BinLabel& a, const BinLabel& b) {
            return std::fabs(a.position - middle) < std::fabs(b.position - middle);
          }));
      break;
    }
    if (candidate.size() <= 1 || Apart(at, ext, gapPx) || step >= lastStep) {
      labels = std::move(candidate);
      break;
    }
    wider = std::move(candidate);
  }
  if (hasOverflow) labels.push_back(overflow);
  return labels;
}

std::vector<int> MarkRows(const std::vector<MarkSpan>& spans, int rows, double gapPx) {
  std::vector<std::vector<MarkSpan>> placed(static_cast<std::size_t>(std::max(rows, 0)));
  std::vector<int> result;
  for (const MarkSpan& s : spans) {
    int row = -1;
    // Takes the first clear row. With two rows and a gap of 4, [0, 50], [40, 90] and [60, 100] get
    // rows 0, 1 and 0.
    for (int r = 0; r < rows && row < 0; ++r) {
      const auto& taken = placed[static_cast<std::size_t>(r)];
      const bool clear = std::none_of(taken.begin(), taken.end(), [&](const MarkSpan& t) {
        return s.left < t.right + gapPx && t.left < s.right + gapPx;
      });
      if (clear) row = r;
    }
    // A text without a row takes up no space, so it cannot block later ones.
    if (row >= 0) placed[static_cast<std::size_t>(row)].push_back(s);
    result.push_back(row);
  }
  return result;
}
