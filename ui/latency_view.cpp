/*
 * Turns a run into field texts in stages: the probe count if it was analysed, the round trip only
 * if it was measured, the sound path and drift only if the path is known. Fields of an unmeasured
 * run stay empty.
 */
#include "ui/latency_view.h"

#include "analysis/latency_text.h"

namespace {

constexpr char kUnknown[] = "不明";

LatencyFigureTexts Texts(const LatencySummary& s) {
  LatencyFigureTexts t;
  t.mean = LatencyMs(s.meanMs);
  t.min = LatencyMs(s.minMs);
  t.max = LatencyMs(s.maxMs);
  t.sd.Format("%.2f", s.sdMs);
  return t;
}

}  // namespace

LatencyView LatencyViewOf(const LatencyRun& run) {
  LatencyView v;
  const LatencyResult& r = run.result;
  if (run.analysed) v.probes.Format("%u / %u", r.used, r.train.count);
  if (run.outcome != LatencyOutcome::kMeasured) {
    v.verdict = LatencyOutcomeText(run.outcome);
    return v;
  }
  v.roundTrip = Texts(r.roundTrip);
  v.verdict = LatencyVerdict(run);
  if (r.soundPathKnown) {
    v.soundPath = Texts(r.soundPath);
    v.drift = LatencyDriftPpm(r);
  } else {
    // Written out as unknown, not left blank, since the round trip beside it does have figures.
    v.soundPath = {kUnknown, kUnknown, kUnknown, kUnknown};
    v.drift = kUnknown;
    v.verdict += "\r\n音の往復遅延は、デバイスの再生と録音の位置の報告が足りないため不明です。";
  }
  return v;
}

CString LatencyRunningText() {
  return "測定しています。終わるまで、スピーカーとマイクのそばで音を立てないでください。";
}
