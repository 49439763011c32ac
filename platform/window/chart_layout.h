// The arithmetic of a chart's layout, apart from Qt: round ticks in 1-2-5
// steps, histogram bins centred on round values, and which labels fit side
// by side along an axis of a given length. The chart window measures its
// texts and hands their widths in; everything else is decided here.
//
// THREAD SAFETY: pure functions on the caller's data.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The width (or, along a vertical axis, the height) of a label in pixels.
using LabelExtent = std::function<double(const std::string&)>;

// The smallest 1, 2 or 5 times a power of ten that is at least `value`
// (value > 0).
double NiceStep(double value);

// A number as an axis shows it: at most six significant digits, no
// trailing zeros ("0", "0.5", "20", "1000").
std::string AxisNumber(double value);

// The multiples of `step` in [lo, hi], from the lowest up.
std::vector<double> Ticks(double lo, double hi, double step);

// The smallest 1-2-5 step, at least `minStep`, at which the labels of
// Ticks(lo, hi, step) (AxisNumber) keep `gapPx` apart along an axis of
// `lengthPx` pixels for [lo, hi]. The largest step tried is the whole
// range, which leaves at most two ticks.
double TickStep(double lo, double hi, double lengthPx, const LabelExtent& extent, double gapPx,
                double minStep = 0);

// A histogram whose bin i holds the values within half a bin width of
// its centre, firstCentre + i * width; values above the last bin are
// counted apart (`overflow`), values below the first are not expected.
struct ChartBins {
  double width = 1;
  double firstCentre = 0;
  std::vector<double> counts;
  double overflowAbove = 0;  // the last bin's upper edge
  double overflow = 0;       // values above it

  int size() const { return static_cast<int>(counts.size()); }
  double Centre(int bin) const { return firstCentre + bin * width; }
};

// Bins of a 1-2-5 width (at least `minWidth`, so that there are at most
// `maxBins` of them) centred on `anchor` + k * width, from the one that
// holds `lo` to the one that holds `hi`; values above that go to the
// overflow. `anchor` is at a bin's centre whenever it is in the range.
ChartBins MakeBins(const std::vector<double>& values, double lo, double hi, double anchor,
                   double minWidth, int maxBins);

// Where a histogram's labels go when it is drawn with `pxPerBin` pixels
// for each bin, and the overflow (if any) one empty bin after the last.
struct BinLabel {
  double position = 0;  // in bins: bin i at i, the overflow at size() + 1
  std::string text;
};
// The bins' centres at the multiples of the smallest 1-2-5 step (a
// multiple of the bin width) whose labels keep `gapPx` apart, and the
// overflow's label, "<edge>超", always; a centre's label that would come
// too near the overflow's is left out.
std::vector<BinLabel> BinLabels(const ChartBins& bins, double pxPerBin, const LabelExtent& extent,
                                double gapPx);

// Texts set beside marks on a chart: each wants [left, right] in pixels
// on one of `rows` rows (row 0 first). Returns each text's row, in the
// order given, or -1 for a text that finds no row where it keeps `gapPx`
// from the texts already placed.
struct MarkSpan {
  double left = 0, right = 0;
};
std::vector<int> MarkRows(const std::vector<MarkSpan>& spans, int rows, double gapPx);
