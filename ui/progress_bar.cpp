/*
 * Creates the control from its class id and sets its range and position by writing dispatch
 * properties, so Create has to come before the setters.
 */
#include "ui/progress_bar.h"

IMPLEMENT_DYNCREATE(CProgressBar, CWnd)

BOOL CProgressBar::Create(LPCTSTR, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                          CWnd* pParentWnd, UINT nID, CCreateContext*) {
  return CreateControl(GetClsid(), lpszWindowName, dwStyle, rect, pParentWnd, nID);
}

void CProgressBar::SetMax(float propVal) {
  // The type list tells InvokeHelper how to read its variadic argument; it must match propVal's
  // type.
  static BYTE parms[] = VTS_R4;
  InvokeHelper(0x1, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, parms, propVal);
}

void CProgressBar::SetMin(float propVal) {
  static BYTE parms[] = VTS_R4;
  InvokeHelper(0x2, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, parms, propVal);
}

void CProgressBar::SetValue(float propVal) {
  static BYTE parms[] = VTS_R4;
  InvokeHelper(0x5, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, parms, propVal);
}
