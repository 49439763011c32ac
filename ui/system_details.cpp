/*
 * Turns an ended run diagnosis into a chart panel and the sentences that go with it. ViewOf
 * borrows the results as pointers, which stay null before the end, and the panel and the verdict
 * note are made from that view alone. The wake-up figures fill the chart, the histogram and the
 * first table rows; the findings add further rows and the notes.
 */
#include "ui/system_details.h"

#include <algorithm>
#include <cmath>

#include "platform/window/chart_layout.h"

namespace {

CString Ms(std::int64_t ns) {
  CString s;
  s.Format(ns >= 1'000'000 ? "%.1f ms" : "%.3f ms", static_cast<double>(ns) / 1e6);
  return s;
}

// The chart's top: the ordinary lateness and a millisecond over it, at a
// round value; a wake-up beyond is marked with its lateness.
double ValueLimit(const WakeLatenessFigures& w) {
  const double wanted = std::max(2.0, static_cast<double>(w.p99Ns) / 1e6 * 1.5);
  const double step = NiceStep(wanted / 4);
  // The small subtraction keeps a quotient that is whole but for rounding error from being raised
  // by another step.
  return std::ceil(wanted / step - 1e-9) * step;
}

void WatchChart(const SystemView& view, ChartPanel& p) {
  const WakeLatenessFigures& w = *view.wake;
  CString text;
  text.Format("%.1f 秒ごとの区間", static_cast<double>(w.slotNs) / 1e9);
  p.itemAxis = text;
  p.valueAxis = "起床の遅れ (ms)";
  p.valueLegend = "区間で最も遅れた起床";
  p.reference = 1.0;
  p.referenceLegend = "1 ms";
  for (std::int64_t late : w.slotMaxNs) p.values.push_back(static_cast<double>(late) / 1e6);
  p.valueLimit = ValueLimit(w);

  // The wake-ups that drew out one of the measurement's intervals, and the
  // others above the chart's top.
  ChartMarkSet drawn{"長い間隔と重なった遅れ", ChartMarkSet::Tone::kFault, {}};
  ChartMarkSet high{"大きな遅れ", ChartMarkSet::Tone::kNotice, {}};
  const auto slotOf = [&](std::int64_t dueNs) {
    // Items count from 1: with 500 ms slots, a wake-up due 1.2 s after the first falls in item 3.
    // A slot length of zero gives item 1 instead of a division by zero.
    return w.slotNs > 0 ? static_cast<int>((dueNs - w.firstDueNs) / w.slotNs) + 1 : 1;
  };
  // Shared by both loops, so an item gets at most one mark; the loop over the intervals runs first
  // and therefore wins.
  std::vector<int> marked;
  for (const LongInterval& l : *view.intervals) {
    if (l.cause != LongInterval::Cause::kLateWakeUp || !l.explains) continue;
    const int item = slotOf(l.wake.dueNs);
    if (std::find(marked.begin(), marked.end(), item) != marked.end()) continue;
    marked.push_back(item);
    drawn.marks.push_back({item, Ms(l.wake.lateNs)});
  }
  for (const LateWake& late : w.worst) {
    const int item = slotOf(late.dueNs);
    if (static_cast<double>(late.lateNs) / 1e6 <= p.valueLimit) continue;
    if (std::find(marked.begin(), marked.end(), item) != marked.end()) continue;
    marked.push_back(item);
    high.marks.push_back({item, Ms(late.lateNs)});
  }
  p.markSets = {drawn, high};

  p.histogramTitle = "区間ごとの最大の遅れの分布";
  p.histogramAxis = "起床の遅れ (ms)";
  // The bins end at the largest lateness, held between 1 ms and the chart's top: a maximum of 0.3
  // ms still gives a 1 ms range.
  const double hi = std::min(static_cast<double>(w.maxNs) / 1e6, p.valueLimit);
  p.bins = MakeBins(p.values, 0, std::max(hi, 1.0), 0, 0.05, 40);
}

}  // namespace

CString FindingLine(const SystemFinding& f) {
  CString line =
      CString("[") + FindingLevelWord(f.level) + "] " + f.title.c_str() + ": " + f.text.c_str();
  if (!f.advice.empty()) line += CString("対処: ") + f.advice.c_str();
  return line;
}

SystemView ViewOf(const RunDiagnosis& diagnosis) {
  // The empty view has only null pointers, which the functions below accept.
  if (!diagnosis.Ended()) return {};
  return {&diagnosis.Findings(), diagnosis.Wake() ? &*diagnosis.Wake() : nullptr,
          &diagnosis.LongIntervals()};
}

ChartPanel SystemDetailsPanel(const SystemView& view) {
  ChartPanel p;
  p.title = kSystemPanelTitle;
  auto row = [&p](const CString& name, const CString& value) { p.table.emplace_back(name, value); };
  static const std::vector<LongInterval> kNoIntervals;
  SystemView v = view;
  // WatchChart dereferences the intervals unchecked, so a missing list becomes an empty one.
  if (!v.intervals) v.intervals = &kNoIntervals;
  if (v.wake && v.wake->wakes > 0) {
    const WakeLatenessFigures& w = *v.wake;
    WatchChart(v, p);
    CString text;
    text.Format("%lld 回 (%.0f ms ごと)", static_cast<long long>(w.wakes),
                static_cast<double>(w.periodNs) / 1e6);
    row("起床の監視", text);
    if (w.realtime) {
      text.Format("リアルタイム (SCHED_FIFO %d)", w.priority);
    } else {
      text = "通常 (リアルタイムなし)";
    }
    row("監視の優先度", text);
    row("起床の遅れ (中央値)", Ms(w.medianNs));
    row("起床の遅れ (99 パーセンタイル)", Ms(w.p99Ns));
    row("起床の遅れ (最大)", Ms(w.maxNs));
  }
  if (!v.findings) return p;
  for (const SystemFinding& f : *v.findings) {
    row(f.title.c_str(), FindingLevelWord(f.level));
    if (f.level != FindingLevel::kGood) p.notes.push_back(FindingLine(f));
  }
  return p;
}

CString SystemVerdictNote(const SystemView& view) {
  if (!view.findings) return CString();
  for (const SystemFinding& f : *view.findings) {
    // The text must equal the check's own identifier exactly, or the note never appears.
    if (f.check == "long_intervals" && f.level == FindingLevel::kHarm) {
      return "※測定中の長い間隔の一部は、OS が音のスレッドを起こすのが遅れたためで、"
             "サウンドカードによるものではありません。詳しくは「タイミングの詳細」を見てください。";
    }
  }
  return CString();
}
