/*
 * Turns the outcome and figures of a latency measurement into text, each message kept as a
 * Japanese and English pair from which one flag picks. A measured run gets its line from
 * LatencyVerdict, a failed one from LatencyOutcomeText, so for a given run at least one of the two
 * comes back empty. LatencyMs formats the figure that the verdict puts into its sentence.
 */
#include "analysis/latency_text.h"

#include <cmath>

namespace {

// The Japanese text comes first and the English second; both are plain pointers, so swapped
// arguments would still compile. LatencyVerdict uses the result as a format string, so there both
// languages need exactly one %s.
const char* Pick(bool english, const char* japanese, const char* inEnglish) {
  return english ? inEnglish : japanese;
}

}  // namespace

CString LatencyOutcomeText(LatencyOutcome outcome, bool english) {
  switch (outcome) {
    case LatencyOutcome::kMeasured:
      return CString();
    case LatencyOutcome::kNoEcho:
      return Pick(english,
                  "エコーを検出できませんでした。スピーカーの音量を上げ、マイクが有効で音を拾える"
                  "ことを確かめて、静かな部屋でもう一度測定してください。出力と入力をループケーブル"
                  "でつなぐと確実に測定できます。",
                  "No echo was found. Turn the speaker up, check that the microphone is on and "
                  "hears it, and measure again in a quiet room; a loop cable from the output to "
                  "the input measures for certain.");
    case LatencyOutcome::kSoundLost:
      return Pick(english,
                  "測定中に音が途切れたり止まったりしたため、遅延を求められませんでした。ほかの"
                  "プログラムを閉じて、もう一度測定してください。",
                  "The sound broke off or stood still during the measurement, so no delay could "
                  "be found. Close other programs and measure again.");
    case LatencyOutcome::kNoInput:
      return Pick(english, "録音デバイスを開けませんでした。", "The input device would not open.");
    case LatencyOutcome::kNoOutput:
      return Pick(english, "再生デバイスを開けませんでした。", "The output device would not open.");
    case LatencyOutcome::kDeviceFailed:
      return Pick(english, "測定中にサウンドデバイスが止まりました。",
                  "A sound device stopped during the measurement.");
    case LatencyOutcome::kTooSlow:
      return Pick(english,
                  "サウンドデバイスが測定の時間内に音を届けませんでした。サウンドサーバーが"
                  "止まっていないか確かめてください。",
                  "The sound devices did not bring the sound within the measurement's time. "
                  "Check that the sound server is running.");
    case LatencyOutcome::kCancelled:
      return Pick(english, "測定を中止しました。", "The measurement was cancelled.");
  }
  // A value that no case handles ends here and gives the same empty text as kMeasured.
  return CString();
}

CString LatencyMs(double ms) {
  CString text;
  text.Format("%.1f", ms);
  return text;
}

// lround rounds halves away from zero, so -12.5 shows as -13, and an error of 0.4 shows as 0. It
// returns long, which %ld needs.
CString LatencyDriftPpm(const LatencyResult& result) {
  CString text;
  text.Format("%ld ± %ld", std::lround(result.soundPathDriftPpm),
              std::lround(result.soundPathDriftErrorPpm));
  return text;
}

CString LatencyVerdict(const LatencyRun& run, bool english) {
  if (run.outcome != LatencyOutcome::kMeasured) return CString();
  const double ms = run.result.roundTrip.meanMs;
  const CString figure = LatencyMs(ms);
  CString text;
  // The bounds are tested in rising order and each belongs to the better verdict: exactly 75 is
  // still good. The unrounded mean is compared, so 75.04 reads "75.0" in the text and yet gets the
  // "Fair" line.
  if (ms <= kLatencyGoodMs) {
    text.Format(
        Pick(english, "良好: 遅延 %s ms は、会話の片方向の目安 150 ms (ITU-T G.114) の半分以内です",
             "Good: a delay of %s ms is within half of the 150 ms one-way budget for "
             "conversation (ITU-T G.114)"),
        figure.c_str());
  } else if (ms <= kLatencyBudgetMs) {
    text.Format(
        Pick(english,
             "注意: 遅延 %s ms は、会話の片方向の目安 150 ms (ITU-T G.114) の半分を超えます",
             "Fair: a delay of %s ms takes more than half of the 150 ms one-way budget "
             "for conversation (ITU-T G.114)"),
        figure.c_str());
  } else if (ms <= kLatencyUnfitMs) {
    text.Format(
        Pick(english, "不良: 遅延 %s ms は、会話の片方向の目安 150 ms (ITU-T G.114) を超えます",
             "Poor: a delay of %s ms exceeds the 150 ms one-way budget for conversation "
             "(ITU-T G.114)"),
        figure.c_str());
  } else {
    text.Format(
        Pick(english, "不良: 遅延 %s ms は、ITU-T G.114 が計画に使えないとする 400 ms を超えます",
             "Poor: a delay of %s ms exceeds the 400 ms that ITU-T G.114 holds unfit "
             "for planning"),
        figure.c_str());
  }
  return text;
}
