// CMeterDlg::OnExport: the report file, the viewer and the mail.
#include <cstdint>

#include "analysis/report_file.h"
#include "analysis/report_folder.h"
#include "platform/files/ctime.h"
#include "platform/files/path.h"
#include "platform/files/shell.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/message_box.h"
#include "platform/window/user_folders.h"
#include "ui/meter_dlg.h"

namespace {

// The folder of this export's report: the one the window was given (the
// command line's), else the program's own folder where it can be written,
// else the user's documents folder (analysis/report_folder.h).
ReportFolder ExportFolder(const CString& given) {
  if (!given.IsEmpty()) return {given, false};
  char modulePath[_MAX_PATH] = "";
  GetModuleFileName(nullptr, modulePath, sizeof modulePath);
  char drive[_MAX_DRIVE];
  char dir[_MAX_DIR];
  _splitpath(modulePath, drive, dir, nullptr, nullptr);
  return ChooseReportFolder(CString(drive) + dir, DocumentsFolder());
}

}  // namespace

void CMeterDlg::OnExport() {
  const ReportFolder folder = ExportFolder(m_setup.reportFolder);
  char path[_MAX_PATH] = "";
  _makepath(path, nullptr, folder.folder, ReportFileName(CTime::GetCurrentTime()), nullptr);

  m_strReport += "\r\n";
  const CString summary = ReportSummary(m_fRecAverage, m_fRecError, m_fPlayAverage, m_fPlayError);
  // A file that cannot be written throws CFileException; the command
  // dispatch reports it and the export ends here. The report may have got
  // a numbered name, when another's file had the time's name: the viewer
  // and the question name the file really written.
  m_bSideFilesWritten = false;
  const CString written = WriteReportFile(path, m_strReport, m_strVerdict, summary, &m_lastReport,
                                          {kRecordExtension, kPictureExtension});
  const CString fileName = ReportFileNameOf(written);
  const std::vector<CString> failed = WriteRunRecords();
  m_bSideFilesWritten = failed.empty();
  if (!failed.empty()) {
    CString text = "レポートは書き出しましたが、次の付属ファイルを書き出せませんでした。\n";
    for (const CString& why : failed) text += CString("\n") + why;
    ::MessageBox(GetSafeHwnd(), text, "ファイル出力", MB_OK | MB_ICONEXCLAMATION);
  }

  // The pause gives the viewer time to come up before the question. Where
  // no viewer was started (no opener on the desktop, or the measurement
  // without a window, whose shell opens nothing) there is nothing to wait
  // for.
  const HINSTANCE viewer =
      ShellExecute(GetSafeHwnd(), "open", written, nullptr, nullptr, SW_SHOWNORMAL);
  if (reinterpret_cast<std::intptr_t>(viewer) > 32) Sleep(3000);

  // The program's own folder is named as the program's folder; any other by
  // its path, so that the user finds the file.
  const CString where = folder.programFolder ? CString("Orvendaをインストールしたフォルダ")
                                             : CString("フォルダ ") + folder.folder + " ";
  // A character the report's code page cannot hold went in as "?": said,
  // so that nobody takes the report's "?" for what was typed.
  CString replaced;
  if (!m_lastReport.replaced.empty()) {
    replaced.Format(
        "(%s はレポートの文字コード (Shift_JIS) にないため、「?」として書き出しました)\n",
        m_lastReport.replaced.c_str());
  }
  CString question;
  question.Format(
      "測定データを、%sに %s というファイル名で格納しました。\n"
      "%s"
      "測定データをメールで送付していただけると助かります。\n"
      "メール送信画面を開きますか？",
      where.c_str(), fileName.c_str(), replaced.c_str());
  if (::MessageBox(GetSafeHwnd(), question, "ファイル出力", MB_YESNO) == IDYES) {
    const CString mail = CString("mailto:") + m_setup.supportMailAddress;
    ShellExecute(GetSafeHwnd(), "open", mail, nullptr, nullptr, SW_SHOWNORMAL);
  }
}
