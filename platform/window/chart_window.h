// A window of charts, over Qt Charts: for each panel a line chart of one
// value per item with a reference line and marked items, a histogram, a
// small table of figures and a few lines of notes. The program says what to
// draw; the layer draws it in the dialogs' Gothic font.
//
// The window is modeless: it belongs to its owner window (it stays with it
// and never blocks it), Escape or its close box closes it. It can also be
// drawn off-screen into a PNG file.
//
// THREAD SAFETY: user-interface thread only.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/cstring.h"
#include "platform/kernel/win_types.h"

struct ChartMark {
  int item = 0;  // 1-based position on the line chart
  CString label;
};

struct ChartPanel {
  CString title;
  // Line chart: item i + 1 has values[i]; the vertical axis ends at
  // `valueLimit` (a value above it is drawn at the limit and should be
  // marked).
  std::vector<double> values;
  CString itemAxis, valueAxis;
  double valueLimit = 0;
  double reference = 0;  // a horizontal line, e.g. the nominal period
  CString referenceLabel;
  std::vector<ChartMark> marks;  // drawn as vertical lines, named in the legend
  // Histogram: one bar per bin; a bin whose label is empty goes unnamed.
  CString histogramTitle, histogramAxis;
  std::vector<CString> binLabels;
  std::vector<double> binCounts;
  // Figures: label and value.
  std::vector<std::pair<CString, CString>> table;
  std::vector<CString> notes;  // shown under the table, one per line
};

struct ChartContent {
  CString title;
  std::vector<ChartPanel> panels;  // side by side
};

class ChartWindow {
 public:
  ChartWindow();
  ~ChartWindow();
  ChartWindow(const ChartWindow&) = delete;
  ChartWindow& operator=(const ChartWindow&) = delete;

  // Shows the content in a window of `owner` (a top-level window of the
  // layer), or replaces what an open one shows and brings it forward.
  void Show(HWND owner, const ChartContent& content);
  void Close();
  bool IsOpen() const;
  CString Title() const;

  // Draws `content` at the window's size into a PNG file; FALSE when the
  // file could not be written.
  static BOOL SavePng(const ChartContent& content, const char* path);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};
