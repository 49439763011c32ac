#include "app/machine_info_dlg.h"

#include "platform/window/ddx.h"

BEGIN_MESSAGE_MAP(CMachineInfoDlg, CDialog)
END_MESSAGE_MAP()

CMachineInfoDlg::CMachineInfoDlg(CWnd* pParent) : CDialog(CMachineInfoDlg::IDD, pParent) {}

void CMachineInfoDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_MAKER, m_editMaker);
  DDX_Text(pDX, IDC_MAKER, m_strMaker);
  DDX_Text(pDX, IDC_MODEL_NUMBER, m_strModelNumber);
  DDX_Text(pDX, IDC_MODEL, m_strModel);
}

BOOL CMachineInfoDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_editMaker.SetFocus();
  return FALSE;  // the focus is set
}

void CMachineInfoDlg::OnOK() {
  UpdateData(TRUE);
  CDialog::OnOK();
}

void CMachineInfoDlg::OnCancel() { CDialog::OnCancel(); }
