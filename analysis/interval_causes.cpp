/*
 * Decides for each long interval of a measurement whether a late thread wake-up accounts for it,
 * and sums that up as one finding. Each direction's stamps are filtered to the longest intervals,
 * which are compared with the recorded late wake-ups; both directions are then merged in time
 * order. The finding takes the merged list, writes a line of evidence for each interval and picks
 * its level from the counts of causes. The comparison needs the stamps and the wake-up record on
 * the same clock.
 */
#include "analysis/interval_causes.h"

#include <algorithm>

#include "analysis/system/finding_format.h"
#include "analysis/timing_insight.h"

namespace {

void LongOnes(const DirectionTiming& d, bool recording, const WakeLatenessFigures* wake,
              std::vector<LongInterval>& out) {
  std::vector<LongInterval> found;
  const int count = std::min<int>(d.count, kStoreEntries);
  for (int i = 1; i < count; ++i) {
    // Drops a pair whose stamps run backwards before the difference is taken; equal stamps pass
    // and fail the length test below.
    if (d.us[i] < d.us[i - 1]) continue;
    const double us = static_cast<double>(d.us[i] - d.us[i - 1]);
    if (us < kNominalPeriodUs + kLongIntervalExcessUs) continue;
    LongInterval l;
    l.recording = recording;
    l.index = i;
    l.us = us;
    l.beginNs = static_cast<std::int64_t>(d.us[i - 1]) * 1000;
    l.endNs = static_cast<std::int64_t>(d.us[i]) * 1000;
    found.push_back(l);
  }
  // Sorted by length so that the cut below drops the shortest; of equal lengths the earlier
  // interval stays ahead.
  std::stable_sort(found.begin(), found.end(),
                   [](const LongInterval& a, const LongInterval& b) { return a.us > b.us; });
  if (found.size() > kMostLongIntervals) found.resize(kMostLongIntervals);
  for (LongInterval& l : found) {
    // An interval that is not wholly inside the watch keeps kUnknown, even if a late wake-up
    // overlaps its watched part.
    if (!wake || wake->wakes == 0 || l.beginNs < wake->startNs || l.endNs > wake->endNs) {
      out.push_back(l);
      continue;
    }
    const std::vector<LateWake>& late = wake->late;
    for (const LateWake& w : late) {
      // The wake-up's delay, from due to due + late, must overlap the interval; touching ends do
      // not count. For an interval from 100 to 130 ms, a wake-up due at 95 and 10 ms late
      // overlaps, one due at 130 does not. The last condition keeps the latest of several.
      if (w.dueNs < l.endNs && w.dueNs + w.lateNs > l.beginNs && w.lateNs > l.wake.lateNs) {
        l.wake = w;
        l.cause = LongInterval::Cause::kLateWakeUp;
      }
    }
    // Finding no overlap proves something only where the list is complete. If some late wake-ups
    // were left out and the last one listed was due at 5 s, an interval that ends at 4.9 s is
    // kNotTheSystem, but one that ends at 5.1 s stays kUnknown.
    if (l.cause == LongInterval::Cause::kLateWakeUp) {
      // With a nominal 20 ms, an interval of 32 ms has 12 ms of excess: a wake-up 6 ms late
      // explains it, one 5 ms late is still named as the cause but does not.
      const double excessNs = (l.us - kNominalPeriodUs) * 1000.0;
      l.explains = static_cast<double>(l.wake.lateNs) * 2 >= excessNs;
    } else if (wake->lateLeftOut == 0 || (!late.empty() && l.endNs <= late.back().dueNs)) {
      // Every late wake-up up to the interval's end is in the list.
      l.cause = LongInterval::Cause::kNotTheSystem;
    }
    out.push_back(l);
  }
}

std::string Moment(const LongInterval& l, std::int64_t originNs) {
  return std::string(l.recording ? "録音" : "再生") + "の " + std::to_string(l.index) +
         " 番目の間隔 (" + Fixed(l.us / 1000.0, 1) + " ms、測定開始から " +
         Fixed(static_cast<double>(l.endNs - originNs) / 1e9, 3) + " 秒)";
}

}  // namespace

std::vector<LongInterval> MatchLongIntervals(const MeasurementTiming& timing,
                                             const WakeLatenessFigures* wake) {
  std::vector<LongInterval> out;
  LongOnes(timing.recording, true, wake, out);
  LongOnes(timing.playback, false, wake, out);
  // By the end of the interval, so the evidence reads in time order; on a tie the recording comes
  // first.
  std::stable_sort(out.begin(), out.end(),
                   [](const LongInterval& a, const LongInterval& b) { return a.endNs < b.endNs; });
  return out;
}

std::optional<SystemFinding> LongIntervalFinding(const std::vector<LongInterval>& intervals,
                                                 std::int64_t originNs) {
  if (intervals.empty()) return std::nullopt;
  SystemFinding f;
  f.check = "long_intervals";
  f.title = "長い間隔と OS の遅れ";
  // These need not add up to the number of intervals: one with a late wake-up too small to explain
  // it is in none of them.
  int explained = 0, onTime = 0, unknown = 0;
  for (const LongInterval& l : intervals) {
    std::string said = Moment(l, originNs) + ": ";
    switch (l.cause) {
      case LongInterval::Cause::kLateWakeUp:
        said += "この時刻に OS がスレッドを " + Duration(l.wake.lateNs) + " 遅れて起こしました";
        if (l.explains) ++explained;
        break;
      case LongInterval::Cause::kNotTheSystem:
        said += "この間、OS のスレッドの起床に 1 ms を超える遅れはありませんでした";
        ++onTime;
        break;
      case LongInterval::Cause::kUnknown:
        said += "OS の起床の記録がありません";
        ++unknown;
        break;
    }
    f.evidence.push_back(said);
  }
  const std::string n = std::to_string(intervals.size());
  // The order of the tests matters: a single explained interval decides the level, whatever the
  // others are.
  if (explained > 0) {
    f.level = FindingLevel::kHarm;
    f.bears = FindingBears::kStampLag;
    f.text = "測定の長い間隔 " + n + " 個のうち " + std::to_string(explained) +
             " 個は、OS がスレッドを起こすのが遅れた時刻と重なります。"
             "これらはサウンドカードではなく、OS の遅れによるものです。";
    f.advice = "「スレッドの起床の遅れ」と、ほかの「悪影響」の項目を見てください。";
  } else if (onTime > 0 && unknown == 0) {
    f.level = FindingLevel::kGood;
    f.bears = FindingBears::kDeviceTiming;
    f.text = "測定の長い間隔 " + n +
             " 個の間、OS はスレッドを時間どおりに起こしていました。"
             "間隔の長さは、サウンドデバイスかサウンドサーバによるものです。";
  } else if (unknown < static_cast<int>(intervals.size())) {
    // Reached with nothing explained, when only some of the causes are unknown, or when all the
    // intervals had late wake-ups too small to explain them.
    f.level = FindingLevel::kNote;
    f.text = "測定の長い間隔 " + n + " 個のうち、OS の遅れで説明できるものはありませんでした。";
  } else {
    f.level = FindingLevel::kUnknown;
    f.text = "測定の長い間隔 " + n + " 個の原因は、OS の起床の記録がないため分かりません。";
  }
  return f;
}
