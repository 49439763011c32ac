// CMeterDlg::MakeRunRecord and WriteRunRecords: the run's record and the
// side files of an export, beside the report and named after it:
// <name>.json, the machine-readable record, and <name>.png, the picture of
// the timing details.
#include "platform/files/cfile.h"
#include "ui/meter_dlg.h"
#include "ui/timing_details.h"

RunRecord CMeterDlg::MakeRunRecord(const CString& reportPath) const {
  RunRecord record;
  const std::string& path = reportPath.str();
  record.reportFile = path.substr(path.find_last_of('/') + 1).c_str();
  record.maker = m_setup.maker;
  record.model = m_setup.model;
  record.modelNumber = m_setup.modelNumber;
  record.recording = {&m_timing.recording, m_strRecDevice, m_nRecCount,  m_dwRecTotal,
                      m_fRecAverage,       m_fRecError,    &m_fRecJitter};
  record.playback = {&m_timing.playback, m_strPlayDevice, m_nPlayCount, m_dwPlayTotal,
                     m_fPlayAverage,     m_fPlayError,    nullptr};
  record.verdict = m_strVerdict;
  record.system = &m_diagnosis;
  if (m_latency) record.latency = &*m_latency;
  record.disturbances = m_disturbances;
  return record;
}

void CMeterDlg::WriteRunRecords(const CString& reportPath) {
  // The report is what the export promises; its side files are extras. One
  // that cannot be written is left out and the export goes on.
  const std::string json = RunRecordJson(MakeRunRecord(reportPath));
  try {
    CFile file(SidePath(reportPath, ".json"),
               CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive);
    file.Write(json.data(), static_cast<UINT>(json.size()));
    file.Close();
  } catch (CException&) {
  }
  ChartWindow::SavePng(TimingContent(), SidePath(reportPath, ".png"));
}
