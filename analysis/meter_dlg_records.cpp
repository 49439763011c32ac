// CMeterDlg::WriteRunRecords: the side files of an export, beside the
// report and named after it: <name>.json, the machine-readable record, and
// <name>.png, the picture of the timing details.
#include "analysis/report_json.h"
#include "app/meter_app.h"
#include "platform/files/cfile.h"
#include "platform/window/cwinapp.h"
#include "ui/meter_dlg.h"
#include "ui/timing_details.h"

void CMeterDlg::WriteRunRecords(const CString& reportPath) {
  const CMeterApp* app = static_cast<CMeterApp*>(AfxGetApp());
  RunRecord record;
  const std::string& path = reportPath.str();
  record.reportFile = path.substr(path.find_last_of('/') + 1).c_str();
  record.maker = app->m_strMaker;
  record.model = app->m_strModel;
  record.modelNumber = app->m_strModelNumber;
  record.recording = {&m_timing.recording, m_strRecDevice, m_nRecCount,  m_dwRecTotal,
                      m_fRecAverage,       m_fRecError,    &m_fRecJitter};
  record.playback = {&m_timing.playback, m_strPlayDevice, m_nPlayCount, m_dwPlayTotal,
                     m_fPlayAverage,     m_fPlayError,    nullptr};
  record.verdict = m_strVerdict;

  // The report is what the export promises; its side files are extras. One
  // that cannot be written is left out and the export goes on.
  const std::string json = RunRecordJson(record);
  try {
    CFile file(SidePath(reportPath, ".json"),
               CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive);
    file.Write(json.data(), static_cast<UINT>(json.size()));
    file.Close();
  } catch (CException&) {
  }
  ChartWindow::SavePng(TimingDetailsContent(m_timing), SidePath(reportPath, ".png"));
}
