// What a chart window shows, as the program describes it: for each panel a
// line chart of one value per item with a reference line and marked items,
// a histogram, a small table of figures and a few lines of notes. Texts
// are UTF-8; the window decides only where things go (its ticks and which
// labels fit, platform/window/chart_layout.h) and draws them.
#pragma once

#include <utility>
#include <vector>

#include "platform/files/cstring.h"
#include "platform/window/chart_layout.h"

// An item of the line chart drawn as a vertical line, or a run of items
// as a band, with a short text beside its top (e.g. the length of a
// stall, "600 ms").
struct ChartMark {
  int item = 0;  // 1-based position on the line chart: the first of the run
  CString text;
  int items = 1;  // more than one: a band from `item` over as many items
};

// Marks of one kind, with one legend entry for all of them.
struct ChartMarkSet {
  enum class Tone { kFault, kNotice };  // red, orange
  CString legend;
  Tone tone = Tone::kFault;
  std::vector<ChartMark> marks;
};

struct ChartPanel {
  CString title;
  // Line chart: item i + 1 has values[i]; the vertical axis ends at
  // `valueLimit`. A value above it is drawn at the limit and should be
  // marked, with its size in the mark's text.
  std::vector<double> values;
  CString valueLegend;  // what the line is, in the legend
  CString itemAxis, valueAxis;
  double valueLimit = 0;
  double reference = 0;  // a horizontal line, e.g. the nominal period
  CString referenceLegend;
  std::vector<ChartMarkSet> markSets;
  // Histogram of the same values.
  CString histogramTitle, histogramAxis;
  ChartBins bins;
  // Figures: label and value.
  std::vector<std::pair<CString, CString>> table;
  std::vector<CString> notes;  // shown under the table, one per line
};

struct ChartContent {
  CString title;
  std::vector<ChartPanel> panels;  // side by side
};
