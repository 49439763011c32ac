// How late the machine woke a thread of the sound threads' priority during
// the run: the delay that any stamp of the program may have had on top of
// the device's own timing.
#include <algorithm>

#include "analysis/system/finding_format.h"
#include "analysis/system/system_checks.h"

namespace {

// A quarter of a buffer late moves one interval by 5 ms and the next back.
constexpr std::int64_t kHarmMaxNs = 5'000'000;
constexpr std::int64_t kHarmP99Ns = 1'000'000;
constexpr std::int64_t kNoteMaxNs = 1'000'000;
constexpr std::size_t kMomentsShown = 3;

}  // namespace

std::optional<SystemFinding> CheckWakeLateness(const SystemFiles&, const RunFacts& facts) {
  if (!facts.wake || facts.wake->wakes == 0) return std::nullopt;
  const WakeLatenessFigures& w = *facts.wake;
  SystemFinding f;
  f.title = "スレッドの起床の遅れ";
  f.bears = FindingBears::kStampLag;
  const std::string figures = "中央値 " + Duration(w.medianNs) + "、99 % " + Duration(w.p99Ns) +
                              "、最大 " + Duration(w.maxNs);
  f.evidence.push_back(std::to_string(w.wakes) + " 回の起床 (" + Duration(w.periodNs) + " ごと、" +
                       (w.realtime ? "SCHED_FIFO 優先度 " + std::to_string(w.priority)
                                   : std::string("通常の優先度")) +
                       "): " + figures);
  const std::int64_t origin = facts.originNs ? facts.originNs : w.startNs;
  for (std::size_t i = 0; i < std::min(kMomentsShown, w.worst.size()); ++i) {
    const LateWake& late = w.worst[i];
    if (late.lateNs < kNoteMaxNs) break;
    f.evidence.push_back("測定開始から " +
                         Fixed(static_cast<double>(late.dueNs - origin) / 1e9, 3) +
                         " 秒: " + Duration(late.lateNs) + " の遅れ");
  }
  if (w.maxNs >= kHarmMaxNs || w.p99Ns >= kHarmP99Ns) {
    f.level = FindingLevel::kHarm;
    f.text = "測定中、OS が音のスレッドと同じ優先度のスレッドを起こすのが、最大 " +
             Duration(w.maxNs) +
             " 遅れました。同じ時刻の音のスレッドも遅れるため、タイムスタンプが遅れ、"
             "録音周期のゆらぎや長い間隔として表れることがあります。";
    f.advice =
        w.realtime
            ? "CPU やディスクを多く使うプログラムを閉じて測り直してください。"
              "繰り返すときは、CPU の省電力設定や、割り込み処理の長いドライバが"
              "考えられます。"
            : "リアルタイム優先度を使えるようにしてください (「リアルタイム優先度」の項目)。";
  } else if (w.maxNs >= kNoteMaxNs) {
    f.level = FindingLevel::kNote;
    f.text = "測定中、OS が音のスレッドと同じ優先度のスレッドを起こすのが、ときどき最大 " +
             Duration(w.maxNs) + " 遅れました。";
  } else {
    f.level = FindingLevel::kGood;
    f.text = "測定中、OS は音のスレッドと同じ優先度のスレッドをほぼ時間どおりに起こしました。";
  }
  return f;
}
