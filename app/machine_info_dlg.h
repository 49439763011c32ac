// CMachineInfoDlg: asks for the PC maker, the model name and the model
// number, one line each: the fields take no line breaks or other control
// characters. The strings keep their values from one showing to the next.
//
// THREAD SAFETY: user-interface thread.
#pragma once

#include "platform/files/cstring.h"
#include "platform/window/cdialog.h"
#include "platform/window/controls.h"
#include "res/resource.h"

class CMachineInfoDlg : public CDialog {
 public:
  explicit CMachineInfoDlg(CWnd* pParent = nullptr);

  enum { IDD = IDD_MACHINE_INFO };
  CEdit m_editMaker;
  CString m_strMaker;
  CString m_strModelNumber;
  CString m_strModel;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

  DECLARE_MESSAGE_MAP()
};
