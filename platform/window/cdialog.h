// CDialog: a window built from a dialog template, run modally.
//
// DoModal builds the window from the template (platform/window/dialog_template.h),
// sends it WM_INITDIALOG (OnInitDialog), shows it modal to its owner and
// runs the user-interface thread's event loop until EndDialog; then it
// destroys the window and returns the value given to EndDialog (-1 when
// the window could not be built).
//
// The keyboard works as in a dialog of the desktop framework the program
// was written for: Tab and Shift+Tab move through the tab stops in
// template order; Enter presses the focused push button, or else the
// default button when it is enabled (a multi-line edit that accepts Enter
// keeps it); Escape is IDCANCEL; F1 is the help command ID_HELP; Alt+Space
// and a right click show the system menu.
//
// THREAD SAFETY: user-interface thread.
#pragma once

#include "platform/kernel/cwnd.h"

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  ~CDialog() override;

  virtual INT_PTR DoModal();
  void EndDialog(int nResult);

 protected:
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();

  BOOL OnCmdMsg(UINT nID, int nCode) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  UINT m_nIDHelp = 0;
  UINT m_nIDTemplate = 0;
  CWnd* m_pParentWnd = nullptr;

  DECLARE_MESSAGE_MAP()

 private:
  LRESULT HandleInitDialog(WPARAM, LPARAM);
  void OnOKCommand() { OnOK(); }
  void OnCancelCommand() { OnCancel(); }
  int m_nModalResult = -1;
  bool m_bEnded = false;
};
