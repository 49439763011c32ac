// What the window "タイミングの詳細" shows of the machine beside the two
// measurements, the third panel: how late the system woke a thread of the
// sound threads' priority through the run, and what the checks of the
// machine found (analysis/run_diagnosis.h). Also the words the main window
// and the command line add for them: one line per finding, and the
// sentence under the verdict when a finding explains a poor figure.
//
// THREAD SAFETY: plain functions on the caller's data.
#pragma once

#include <vector>

#include "analysis/run_diagnosis.h"
#include "analysis/system/system_finding.h"
#include "platform/files/cstring.h"
#include "platform/window/chart_content.h"

inline constexpr char kSystemPanelTitle[] = "このパソコンの設定と測定中の状態";

// What the panel and the note are made of: a diagnosis that has ended.
struct SystemView {
  const std::vector<SystemFinding>* findings = nullptr;
  const WakeLatenessFigures* wake = nullptr;  // null: no watch
  const std::vector<LongInterval>* intervals = nullptr;
};
SystemView ViewOf(const RunDiagnosis& diagnosis);  // empty before its end

ChartPanel SystemDetailsPanel(const SystemView& view);

// "[悪影響] リアルタイム優先度: (what was found) 対処: (what to change)",
// one line.
CString FindingLine(const SystemFinding& finding);

// One sentence for under the verdict when a finding explains a poor figure
// of this run: an interval drawn out because the system woke the sound
// threads late, as the wake-up watch saw it at that very moment. A setting
// alone (a kernel that does not preempt, no real-time scheduling) is no
// evidence that it spoilt this run's figures: it is named in the timing
// details and the summary, not under the verdict. Empty otherwise.
CString SystemVerdictNote(const SystemView& view);
