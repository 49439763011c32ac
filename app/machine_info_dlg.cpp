#include "app/machine_info_dlg.h"

#include "platform/window/ddx.h"
#include "platform/window/one_line_edit.h"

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
  // Each detail is one line of the report: a pasted line break, tab or
  // other control character is taken out as it comes in.
  KeepEditOnOneLine(m_editMaker);
  KeepEditOnOneLine(*GetDlgItem(IDC_MODEL));
  KeepEditOnOneLine(*GetDlgItem(IDC_MODEL_NUMBER));
  m_editMaker.SetFocus();
  return FALSE;  // the focus is set
}

void CMachineInfoDlg::OnOK() {
  UpdateData(TRUE);
  CDialog::OnOK();
}

void CMachineInfoDlg::OnCancel() { CDialog::OnCancel(); }
