// The machine's panel of the timing window, the line a finding gets on the
// command line and the sentence under the verdict, from made-up findings,
// watch figures and intervals.
#include "ui/system_details.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr std::int64_t kMs = 1'000'000;

SystemFinding Finding(const char* check, FindingLevel level, const char* title, const char* text,
                      const char* advice) {
  SystemFinding f;
  f.check = check;
  f.level = level;
  f.title = title;
  f.text = text;
  f.evidence = {"/proc/self/limits: Max realtime priority 0 0"};
  f.advice = advice;
  return f;
}

struct MadeUp {
  std::vector<SystemFinding> findings = {
      Finding("realtime", FindingLevel::kHarm, "リアルタイム優先度", "与えられませんでした。",
              "rtkit を入れてください。"),
      Finding("cpu_governor", FindingLevel::kGood, "CPU の周波数の設定", "問題はありません。", ""),
      Finding("long_intervals", FindingLevel::kHarm, "長い間隔と OS の遅れ", "重なります。", ""),
  };
  WakeLatenessFigures wake;
  std::vector<LongInterval> intervals;
  MadeUp() {
    wake.priority = 12;
    wake.realtime = false;
    wake.periodNs = kMs;
    wake.wakes = 300;
    wake.medianNs = 50'000;
    wake.p99Ns = 300'000;
    wake.maxNs = 7'100'000;
    wake.firstDueNs = 1000 * kMs;
    wake.slotNs = 100 * kMs;
    wake.slotMaxNs = {50'000, 7'100'000, 20'000};
    wake.worst = {{1150 * kMs, 7'100'000}};
    LongInterval l;
    l.cause = LongInterval::Cause::kLateWakeUp;
    l.explains = true;
    l.wake = wake.worst[0];
    intervals.push_back(l);
  }
  SystemView View() const { return {&findings, &wake, &intervals}; }
};

std::string Row(const ChartPanel& p, const char* name) {
  for (const auto& [label, value] : p.table)
    if (label.str() == name) return value.str();
  return "(none)";
}

TEST(SystemDetails, ThePanelOfTheWatchAndTheFindings) {
  const MadeUp m;
  const ChartPanel p = SystemDetailsPanel(m.View());
  EXPECT_EQ(p.title, kSystemPanelTitle);
  EXPECT_EQ(p.values, (std::vector<double>{0.05, 7.1, 0.02}));
  EXPECT_EQ(p.itemAxis, "0.1 秒ごとの区間");
  EXPECT_EQ(p.reference, 1.0);
  EXPECT_LT(p.valueLimit, 7.1);  // the one late wake-up stands above, marked
  ASSERT_EQ(p.markSets.size(), 2u);
  ASSERT_EQ(p.markSets[0].marks.size(), 1u);  // it drew out an interval
  EXPECT_EQ(p.markSets[0].marks[0].item, 2);
  EXPECT_EQ(p.markSets[0].marks[0].text, "7.1 ms");
  EXPECT_TRUE(p.markSets[1].marks.empty());  // marked once
  EXPECT_EQ(Row(p, "監視の優先度"), "通常 (リアルタイムなし)");
  EXPECT_EQ(Row(p, "起床の遅れ (中央値)"), "0.050 ms");
  EXPECT_EQ(Row(p, "起床の遅れ (最大)"), "7.1 ms");
  EXPECT_EQ(Row(p, "リアルタイム優先度"), "悪影響");
  EXPECT_EQ(Row(p, "CPU の周波数の設定"), "問題なし");
  // What is not good is said with what to change; what is good is not.
  ASSERT_EQ(p.notes.size(), 2u);
  EXPECT_EQ(p.notes[0],
            "[悪影響] リアルタイム優先度: 与えられませんでした。対処: rtkit を入れてください。");
  EXPECT_EQ(p.notes[1], "[悪影響] 長い間隔と OS の遅れ: 重なります。");

  // Without a watch: the findings alone.
  SystemView noWatch = m.View();
  noWatch.wake = nullptr;
  const ChartPanel bare = SystemDetailsPanel(noWatch);
  EXPECT_TRUE(bare.values.empty());
  EXPECT_EQ(bare.table.size(), 3u);
}

TEST(SystemDetails, UnderTheVerdictOnlyWhatSpoiltThisRun) {
  MadeUp m;
  EXPECT_NE(SystemVerdictNote(m.View()).str().find("OS が音のスレッドを起こすのが遅れた"),
            std::string::npos);
  // No real time and a kernel that does not preempt, but no interval drawn
  // out: nothing to say under the verdict.
  m.findings.pop_back();
  EXPECT_TRUE(SystemVerdictNote(m.View()).IsEmpty());
  EXPECT_TRUE(SystemVerdictNote(SystemView{}).IsEmpty());
}

}  // namespace
