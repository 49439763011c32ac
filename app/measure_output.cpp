#include "app/measure_output.h"

#include <cstdio>
#include <string>

#include "analysis/disturbances.h"
#include "analysis/report_json.h"
#include "ui/system_details.h"

namespace {

// CR LF lines as LF lines, without the trailing empty ones.
std::string Lines(const CString& text) {
  std::string out;
  for (char ch : text.str()) {
    if (ch != '\r') out += ch;
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace

void PrintSummary(const CMeasureDlg& dlg) {
  std::printf("録音: %ld 回, 合計 %lu ms, 平均 %g ms, 誤差 %g ％, ゆらぎ度(標準偏差) %g ms\n",
              dlg.m_nRecCount, static_cast<unsigned long>(dlg.m_dwRecTotal),
              static_cast<double>(dlg.m_fRecAverage), static_cast<double>(dlg.m_fRecError),
              static_cast<double>(dlg.m_fRecJitter));
  std::printf("再生: %ld 回, 合計 %lu ms, 平均 %g ms, 誤差 %g ％\n\n", dlg.m_nPlayCount,
              static_cast<unsigned long>(dlg.m_dwPlayTotal),
              static_cast<double>(dlg.m_fPlayAverage), static_cast<double>(dlg.m_fPlayError));
  std::printf("%s\n", Lines(dlg.Verdict()).c_str());
  // Under the verdict, as in the window's field: a finding that explains a
  // poor figure; then what disturbed the run, and what the machine's checks
  // found, one line each.
  const CString note = SystemVerdictNote(ViewOf(dlg.m_diagnosis));
  if (!note.IsEmpty()) std::printf("%s\n", note.c_str());
  if (!dlg.Disturbances().empty()) {
    std::printf("\n%s\n", Lines(DisturbanceReport(dlg.Disturbances(), "  ")).c_str());
  }
  if (dlg.m_diagnosis.Ended() && !dlg.m_diagnosis.Findings().empty()) {
    std::printf("\n%s:\n", kSystemPanelTitle);
    for (const SystemFinding& f : dlg.m_diagnosis.Findings())
      std::printf("  %s\n", FindingLine(f).c_str());
  }
  if (dlg.ReportPath().IsEmpty()) {
    std::printf("\nレポート: 書き出せませんでした\n");
  } else {
    std::printf("\nレポート: %s\n", dlg.ReportPath().c_str());
  }
}

void PrintRecord(const CMeasureDlg& dlg) {
  const std::string json = RunRecordJson(dlg.Record());
  std::fwrite(json.data(), 1, json.size(), stdout);
  std::fflush(stdout);
}
