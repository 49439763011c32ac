// CMeterDlg::OnExport: the report file, the viewer and the mail.
#include "analysis/report_file.h"
#include "app/addresses.h"
#include "platform/files/ctime.h"
#include "platform/files/path.h"
#include "platform/files/shell.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/message_box.h"
#include "ui/meter_dlg.h"

void CMeterDlg::OnExport() {
  const CString path = ExportPath(ReportFileName(CTime::GetCurrentTime()));

  m_strReport += "\r\n";
  const CString summary = ReportSummary(m_fRecAverage, m_fRecError, m_fPlayAverage, m_fPlayError);
  // A file that cannot be written throws CFileException; the command
  // dispatch reports it and the export ends here. The report may have got
  // a numbered name, when another's file had the time's name: the viewer
  // and the question name the file really written.
  const CString written = WriteReportFile(path, m_strReport, m_strVerdict, summary, &m_lastReport);
  const CString fileName = ReportFileNameOf(written);
  WriteRunRecords(written);

  ShellExecute(GetSafeHwnd(), "open", written, nullptr, nullptr, SW_SHOWNORMAL);
  Sleep(3000);

  CString question;
  question.Format(
      "測定データを、Orvendaをインストールしたフォルダに %s というファイル名で格納しました。\n"
      "測定データをメールで送付していただけると助かります。\n"
      "メール送信画面を開きますか？",
      fileName.c_str());
  if (::MessageBox(GetSafeHwnd(), question, "ファイル出力", MB_YESNO) == IDYES) {
    const CString mail = CString("mailto:") + SupportMailAddress;
    ShellExecute(GetSafeHwnd(), "open", mail, nullptr, nullptr, SW_SHOWNORMAL);
  }
}
