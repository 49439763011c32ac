/*
 * Draws icons and provides paint contexts over QPainter; a CPaintDC gets a painter only while its
 * window is painting.
 */
#include "platform/window/cdc.h"

#include "platform/window/device_context.h"
#include "platform/window/icon_qt.h"
#include "platform/window/window_link.h"

using platform_internal::WindowLink;

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
  if (!dc || !icon) return FALSE;
  // Without a painter nothing is drawn, yet the call succeeds.
  if (dc->painter) platform_internal::PaintIcon(*dc->painter, QPoint(x, y), icon);
  return TRUE;
}

CPaintDC::CPaintDC(CWnd* pWnd) {
  m_hWnd = pWnd ? pWnd->GetSafeHwnd() : nullptr;
  auto* dc = new HDC__;
  WindowLink* link = WindowLink::Of(pWnd);
  if (link && link->painting && link->Widget()) {
    dc->widget = link->Widget();
    dc->painter = new QPainter(dc->widget);
  }
  m_hDC = dc;
}

CPaintDC::~CPaintDC() {
  // Must go first: the painter's pointer lives in the struct.
  delete m_hDC->painter;
  delete m_hDC;
}
