#include "ui/timing_details.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr double kPeriodMs = kNominalPeriodUs / 1000.0;

int Count(const DirectionTiming& t) { return std::clamp(t.count, 0, kStoreEntries); }

TimingFigures FiguresOf(const DirectionTiming& t) { return AnalyseTiming(t.us, Count(t)); }

// The sound server or the device, as the words name what did not answer.
// ALSA's plugins ("IOPLUG") stand for a sound server on a desktop.
const char* WhoStalled(const DirectionTiming& t) {
  if (t.deviceRead) {
    std::string source(t.device.source, strnlen(t.device.source, sizeof t.device.source));
    for (char& c : source) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* server : {"pulse", "pipewire", "ioplug"}) {
      if (source.find(server) != std::string::npos)
        return "サウンドサーバが応答していませんでした。";
    }
  }
  return "サウンドデバイスが応答していませんでした。";
}

CString Ms(double us, const char* format = "%.3f ms") {
  CString s;
  s.Format(format, us / 1000.0);
  return s;
}

// The top of the interval chart: room for the ordinary spread, at a round
// value; a stall beyond it is marked with its length, not scaled to.
double ValueLimit(const TimingFigures& f) {
  const double wanted = std::max(3 * kPeriodMs, f.p999Us / 1000 * 1.25);
  const double step = NiceStep(wanted / 6);
  return std::ceil(wanted / step - 1e-9) * step;
}

// Frames of the one format (8000 Hz) as milliseconds.
CString FramesMs(unsigned frames) {
  CString s;
  if (frames % 8 == 0) {
    s.Format("%u ms", frames / 8);
  } else {
    s.Format("%.3f ms", frames / 8.0);
  }
  return s;
}

ChartPanel Panel(const DirectionTiming& t, bool input, const char* name) {
  const TimingFigures f = FiguresOf(t);
  ChartPanel p;
  p.title = input ? "録音: バッファごとの間隔" : "再生: バッファごとの間隔";
  p.itemAxis = "バッファ番号";
  p.valueAxis = "間隔 (ms)";
  p.valueLegend = "バッファの間隔";
  p.reference = kPeriodMs;
  p.referenceLegend = "基準 20 ms";
  const int n = Count(t);
  for (int i = 1; i < n; ++i) p.values.push_back(static_cast<double>(t.us[i] - t.us[i - 1]) / 1000);
  p.valueLimit = ValueLimit(f);

  ChartMarkSet gaps{"途切れ", ChartMarkSet::Tone::kFault, {}};
  for (const TimingInterval& g : f.gaps) gaps.marks.push_back({g.index, Ms(g.us, "%.0f ms")});
  ChartMarkSet burst{input ? "まとめて届いた" : "まとめて戻った", ChartMarkSet::Tone::kNotice, {}};
  if (f.longestBurst > 0) {
    CString text;
    text.Format("%d 個", f.longestBurst);
    burst.marks.push_back({f.burstStart, text, f.longestBurst});
  }
  p.markSets = {gaps, burst};

  // Bins centred on 20 ms, no finer than half a millisecond, over the
  // chart's range with at least 5 ms either side of 20 ms; what lies
  // above the chart's top gets a bar of its own.
  p.histogramTitle = input ? "録音: 間隔の分布" : "再生: 間隔の分布";
  p.histogramAxis = "間隔 (ms)";
  const double lo = std::max(0.0, std::min(f.minUs / 1000, kPeriodMs - 5));
  const double hi = std::max(std::min(f.maxUs / 1000, p.valueLimit), kPeriodMs + 5);
  p.bins = MakeBins(p.values, lo, hi, kPeriodMs, 0.5, 64);

  auto row = [&p](const char* name, const CString& value) { p.table.emplace_back(name, value); };
  CString text;
  text.Format("%d", f.intervals);
  row("間隔の数", text);
  row("最小", Ms(f.minUs));
  row("最大", Ms(f.maxUs));
  row("平均", Ms(f.meanUs));
  row("標準偏差", Ms(f.stdDevUs));
  row("中央値", Ms(f.medianUs));
  row("99 パーセンタイル", Ms(f.p99Us));
  row("99.9 パーセンタイル", Ms(f.p999Us));
  text.Format("%.3f ms (#%d)", f.longestGap.us / 1000, f.longestGap.index);
  row("最長の間隔", text);
  if (f.longestBurst > 0) {
    text.Format("%d 個 (#%d から)", f.longestBurst, f.burstStart);
  } else {
    text = "なし";
  }
  row(input ? "まとめて届いたバッファ" : "まとめて戻ったバッファ", text);
  if (f.rateKnown) {
    text.Format("%+.1f ppm", f.rateErrorPpm);
  } else {
    text = "-";
  }
  row("クロックのずれ", text);
  text.Format("%d", static_cast<int>(f.gaps.size()));
  row("2 周期を超える途切れ", text);
  if (t.deviceRead) {
    text.Format("%u", t.device.xruns);
    row(input ? "オーバーラン" : "アンダーラン", text);
    if (t.device.periodFrames || t.device.bufferFrames) {
      row("周期 / リング",
          FramesMs(t.device.periodFrames) + " / " + FramesMs(t.device.bufferFrames));
    }
  }
  // The device as the main window names it: the sound server's or the
  // card's own name.
  if (name[0] != '\0') row("デバイス", CString(name));
  // Which of the program's sound backends measured.
  if (t.deviceRead && t.device.backend[0] != '\0') {
    row("バックエンド",
        CString(std::string(t.device.backend, strnlen(t.device.backend, sizeof t.device.backend))));
  }
  p.notes = TimingTroubles(t, f, input);
  return p;
}

}  // namespace

std::vector<CString> TimingTroubles(const DirectionTiming& t, const TimingFigures&, bool input) {
  // The run's own disturbances, as every output names them; a gap with
  // what did not answer.
  std::vector<CString> words;
  for (const Disturbance& d : FindDisturbancesOf(t, input)) {
    CString s = DisturbanceSentence(d, false);
    if (d.kind == DisturbanceKind::kGap) s += WhoStalled(t);
    words.push_back(s);
  }
  if (t.deviceRead && t.device.failed) {
    words.push_back("測定中にデバイスが止まりました。");
  }
  return words;
}

ChartContent TimingDetailsContent(const MeasurementTiming& timing) {
  ChartContent c;
  c.title = kTimingDetailsTitle;
  c.panels.push_back(Panel(timing.recording, true, timing.inputName));
  if (Count(timing.playback) > 0)
    c.panels.push_back(Panel(timing.playback, false, timing.outputName));
  return c;
}
