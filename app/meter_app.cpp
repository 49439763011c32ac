#include "app/meter_app.h"

#include "app/addresses.h"
#include "app/help_page.h"
#include "app/machine_info_dlg.h"
#include "platform/kernel/message_box.h"
#include "ui/meter_dlg.h"

CMeterApp theApp;

BEGIN_MESSAGE_MAP(CMeterApp, CWinApp)
ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CMeterApp::CMeterApp() = default;

MeterSetup CMeterApp::WindowSetup(const CString& reportFolder) const {
  return {m_strMaker,   m_strModel,        m_strModelNumber,
          reportFolder, HelpPageAddress(), SupportMailAddress};
}

void CMeterApp::OnHelp() { OpenHelpPage(m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : nullptr); }

BOOL CMeterApp::InitInstance() {
  AfxEnableControlContainer();  // the main window's progress bar
  Enable3dControls();

  CMachineInfoDlg infoDlg(nullptr);  // one object for every showing
  for (;;) {
    // Anything but a confirmation ends the program: Cancel, and a dialog
    // that could not be shown at all.
    if (infoDlg.DoModal() != IDOK) return FALSE;
    m_strMaker = infoDlg.m_strMaker;
    m_strModel = infoDlg.m_strModel;
    m_strModelNumber = infoDlg.m_strModelNumber;
    if (m_strMaker.GetLength() > 0 && m_strModel.GetLength() > 0 &&
        m_strModelNumber.GetLength() > 0) {
      break;
    }
    ::MessageBox(nullptr, "入力されていない項目があります", "入力エラー項目", MB_OK);
  }

  CMeterDlg dlg(WindowSetup());
  m_pMainWnd = &dlg;
  dlg.DoModal();
  return FALSE;
}
