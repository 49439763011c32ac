// CMeterDlg::MakeRunRecord and WriteRunRecords: the run's record and the
// side files of an export, beside the report and named after it:
// <name>.json (kRecordExtension), the machine-readable record, and
// <name>.png (kPictureExtension), the picture of the timing details.
#include "analysis/report_file.h"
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

std::vector<CString> CMeterDlg::WriteRunRecords() {
  // Each is written whole or not at all, as the report is; one that cannot
  // be is left out and said, and the export goes on.
  std::vector<CString> failed;
  const auto write = [&](const char* extension, const std::string& bytes) {
    if (bytes.empty()) {
      failed.push_back(CString("ファイル ") + SidePath(m_lastReport.path, extension) +
                       " を作れませんでした。");
      return;
    }
    try {
      WriteSideFile(extension, bytes, &m_lastReport);
    } catch (CFileException& e) {
      failed.push_back(e.GetErrorMessage());
    }
  };
  write(kRecordExtension, RunRecordJson(MakeRunRecord(m_lastReport.path)));
  write(kPictureExtension, ChartWindow::PngBytes(TimingContent()));
  return failed;
}
