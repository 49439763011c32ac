#include "app/measure_output.h"

#include <cstdio>
#include <string>

#include "analysis/report_json.h"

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
  std::printf("%s\n\nレポート: %s\n", Lines(dlg.Verdict()).c_str(), dlg.ReportPath().c_str());
}

void PrintRecord(const CMeasureDlg& dlg) {
  const std::string json = RunRecordJson(dlg.Record());
  std::fwrite(json.data(), 1, json.size(), stdout);
  std::fflush(stdout);
}
