// CProgressBar: the wrapper of the ProgressBar control of the common
// controls (class {35053A22-8589-11D1-B16A-00C0F0283628}). It adds no state
// of its own: each operation puts one float property through the control's
// dispatch interface.
//
// THREAD SAFETY: user-interface thread.
#pragma once

#include "platform/kernel/cwnd.h"
#include "platform/kernel/ole_dispatch.h"
#include "platform/window/runtime_class.h"

class CProgressBar : public CWnd {
 protected:
  DECLARE_DYNCREATE(CProgressBar)

 public:
  CLSID const& GetClsid() {
    static CLSID const clsid = {
        0x35053a22, 0x8589, 0x11d1, {0xb1, 0x6a, 0x0, 0xc0, 0xf0, 0x28, 0x36, 0x28}};
    return clsid;
  }
  // Creates the control as a child window from its class, with no saved
  // state.
  BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
              CWnd* pParentWnd, UINT nID, CCreateContext* pContext = nullptr) override;

  void SetMax(float propVal);    // dispatch id 1
  void SetMin(float propVal);    // dispatch id 2
  void SetValue(float propVal);  // dispatch id 5
};
