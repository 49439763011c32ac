// Dialog data exchange: moving values between a window's members and its
// controls, in the text forms of the framework: long as signed decimal,
// DWORD as unsigned decimal, float in %g form with six significant digits,
// CString unchanged.
//
// THREAD SAFETY: user-interface thread.
#pragma once

#include "platform/files/cstring.h"
#include "platform/kernel/cwnd.h"

// Thrown by CDataExchange::Fail, caught by UpdateData.
struct DataExchangeFailure {};

class CDataExchange {
 public:
  CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
      : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

  BOOL m_bSaveAndValidate;  // TRUE: controls to members
  CWnd* m_pDlgWnd;

  // The control with that id; fails the exchange when there is none.
  CWnd* PrepareCtrl(int nIDC);
  // Ends the exchange: UpdateData returns FALSE.
  [[noreturn]] void Fail();
};

// Attaches `rControl` to the control with that id (once).
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
void DDX_Text(CDataExchange* pDX, int nIDC, long& value);
void DDX_Text(CDataExchange* pDX, int nIDC, DWORD& value);
void DDX_Text(CDataExchange* pDX, int nIDC, float& value);
