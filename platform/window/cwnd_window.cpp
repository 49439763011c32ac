// CWnd: the operations on the window, over its Qt widget.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWindow>
#include <cstdarg>

#include "platform/kernel/cwnd.h"
#include "platform/window/cmenu.h"
#include "platform/window/ddx.h"
#include "platform/window/device_context.h"
#include "platform/window/icon_qt.h"
#include "platform/window/progress_control.h"
#include "platform/window/qt_text.h"
#include "platform/window/window_link.h"

using platform_internal::WindowLink;

namespace {

// Null when the object has no link to a window. The operations below test for that, so calling
// them on an unattached CWnd does nothing or returns an empty result.
QWidget* WidgetOf(const CWnd* wnd) {
  WindowLink* link = WindowLink::Of(wnd);
  return link ? link->Widget() : nullptr;
}

}  // namespace

CWnd* CWnd::FromHandle(HWND window) {
  WindowLink* link = WindowLink::FromHandle(window);
  return link ? link->Target() : nullptr;
}

BOOL CWnd::EnableWindow(BOOL bEnable) {
  QWidget* w = WidgetOf(this);
  if (!w) return FALSE;
  // Read before the change, because the return value tells the earlier state: TRUE when the window
  // was disabled.
  const BOOL wasDisabled = w->isEnabled() ? FALSE : TRUE;
  // This has to come before setEnabled, since Qt moves the focus while it disables the widget. The
  // window's own focusWidget is asked, not the application's, so it also works while the dialog is
  // not the active window.
  if (!bEnable && !w->isWindow() && w->window()->focusWidget() == w) {
    // A disabled control keeps the focus it had: the keys go nowhere that
    // acts, not to the next control (Qt would move the focus on, and Enter
    // or Space would then press whatever button comes next). The dialog
    // itself holds the focus in its place; Tab moves on from there.
    w->window()->setFocus(Qt::OtherFocusReason);
  }
  w->setEnabled(bEnable != FALSE);
  return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const {
  QWidget* w = WidgetOf(this);
  return w && w->isEnabled() ? TRUE : FALSE;
}

BOOL CWnd::IsWindowVisible() const {
  QWidget* w = WidgetOf(this);
  return w && w->isVisible() ? TRUE : FALSE;
}

BOOL CWnd::IsIconic() const {
  QWidget* w = WidgetOf(this);
  return w && w->isWindow() && w->isMinimized() ? TRUE : FALSE;
}

CWnd* CWnd::SetFocus() {
  // Taken before the focus moves; afterwards it would name this window.
  CWnd* previous = GetFocus();
  if (QWidget* w = WidgetOf(this)) w->setFocus(Qt::OtherFocusReason);
  return previous;
}

CWnd* CWnd::GetFocus() {
  WindowLink* link = WindowLink::FromWidget(QApplication::focusWidget());
  return link ? link->Target() : nullptr;
}

// The widget's kind decides how the text is stored: a caption and a multi-line text are converted
// on the way in, and GetWindowText converts them back. A widget of another kind, such as the
// progress bar, ignores the call.
void CWnd::SetWindowText(LPCTSTR text) {
  QWidget* w = WidgetOf(this);
  if (!w) return;
  const QString s = QString::fromUtf8(text ? text : "");
  if (w->isWindow()) {
    w->setWindowTitle(platform_internal::TitleForCaption(s));
  } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    edit->setText(s);
    edit->setCursorPosition(0);  // shows the start, as after a new text
  } else if (auto* area = qobject_cast<QPlainTextEdit*>(w)) {
    area->setPlainText(platform_internal::FromCrLf(s));
  } else if (auto* button = qobject_cast<QPushButton*>(w)) {
    button->setText(s);
  } else if (auto* label = qobject_cast<QLabel*>(w)) {
    const bool prefix = !(WindowLink::Of(this)->Style() & SS_NOPREFIX);
    label->setText(prefix ? platform_internal::StripMnemonics(s) : s);
    // The label may show the text without its mnemonic marks, so the full text is kept beside it
    // for GetWindowText. Setting one without the other would make the shown and the reported text
    // differ.
    label->setProperty("windowText", s);
  }
}

// The branches mirror those of SetWindowText, and a new kind of control needs one in both. Without
// a window, or for a kind not listed, the result is an empty string.
void CWnd::GetWindowText(CString& text) const {
  QWidget* w = WidgetOf(this);
  QString s;
  if (!w) {
  } else if (w->isWindow()) {
    s = platform_internal::CaptionOfTitle(w->windowTitle());
  } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    s = edit->text();
  } else if (auto* area = qobject_cast<QPlainTextEdit*>(w)) {
    s = platform_internal::ToCrLf(area->toPlainText());
  } else if (auto* button = qobject_cast<QPushButton*>(w)) {
    s = button->text();
  } else if (auto* label = qobject_cast<QLabel*>(w)) {
    s = label->property("windowText").toString();
  }
  text = CString(s.toUtf8().toStdString());
}

CWnd* CWnd::GetDlgItem(int nID) const {
  WindowLink* link = WindowLink::Of(this);
  WindowLink* child = link ? link->Child(nID) : nullptr;
  return child ? child->Target() : nullptr;
}

// A top-level window has no control id and answers 0, as does an object without a window.
int CWnd::GetDlgCtrlID() const {
  WindowLink* link = WindowLink::Of(this);
  return link && !link->IsTopLevel() ? link->CtrlId() : 0;
}

CWnd* CWnd::GetParent() const {
  WindowLink* link = WindowLink::Of(this);
  if (!link) return nullptr;
  // A control has its dialog as the link's parent. A dialog's link is built without one
  // (platform/window/dialog_builder.cpp), so its owner is found through the parent of its Qt
  // widget.
  if (link->Parent()) return link->Parent()->Target();
  WindowLink* owner = WindowLink::FromWidget(link->Widget()->parentWidget());
  return owner ? owner->Target() : nullptr;
}

void CWnd::GetClientRect(LPRECT rect) const {
  QWidget* w = WidgetOf(this);
  *rect = RECT{};
  if (!w) return;
  // Left and top stay 0, so right and bottom are the width and the height; without a window the
  // whole rectangle is zero.
  rect->right = w->width();
  rect->bottom = w->height();
}

void CWnd::Invalidate(BOOL) {
  if (QWidget* w = WidgetOf(this)) w->update();
}

void CWnd::UpdateWindow() {
  QWidget* w = WidgetOf(this);
  // repaint draws at once, while the update in Invalidate only queues a paint for the event loop.
  if (w && w->isVisible()) w->repaint();
}

CMenu* CWnd::GetSystemMenu(BOOL bRevert) const {
  WindowLink* link = WindowLink::Of(this);
  if (!link || !link->IsTopLevel()) return nullptr;
  // Reverting drops the changes made to the menu and returns null, so a caller has to ask again
  // with FALSE to get the menu itself.
  if (bRevert) {
    link->ResetSystemMenu();
    return nullptr;
  }
  return link->SystemMenu();
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
  // Sent as a message instead of being set directly; DefaultProcessing below passes it to the
  // link, and returns 0 when the window is not top-level.
  return reinterpret_cast<HICON>(
      SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
}

HICON CWnd::GetIcon(BOOL bBigIcon) const {
  WindowLink* link = WindowLink::Of(this);
  return link ? link->Icon(bBigIcon != FALSE) : nullptr;
}

BOOL CWnd::CreateControl(REFCLSID clsid, LPCTSTR, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                         UINT nID) {
  WindowLink* parent = WindowLink::Of(pParentWnd);
  // Refuses a parent without a window, an object that already has a window, and any class but the
  // progress bar. Nothing has been created at this point, so there is nothing to undo.
  if (!parent || m_pLink || !(clsid == CLSID_ProgressBar)) return FALSE;
  auto* bar = new platform_internal::ProgressControl(parent->Widget());
  // A RECT holds edges, while Qt wants a size: left 10 and right 110 make a width of 100.
  bar->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  bar->setVisible(dwStyle & WS_VISIBLE);
  bar->setFocusPolicy(Qt::NoFocus);
  auto* link =
      new WindowLink(bar, parent, static_cast<int>(nID), dwStyle, ControlClass::OleControl);
  link->Attach(this);
  return TRUE;
}

void CWnd::InvokeHelper(DISPID dwDispID, WORD wFlags, VARTYPE vtRet, void* pvRet,
                        const BYTE* pbParamInfo, ...) {
  float argument = 0.0f;
  bool hasArgument = false;
  // Only the first parameter type is examined: a call carries one float or no argument that is
  // used. The variable arguments are touched only when that type is announced, because reading one
  // that was not passed is undefined.
  if (pbParamInfo && pbParamInfo[0] == VT_R4) {
    va_list args;
    va_start(args, pbParamInfo);
    argument = static_cast<float>(va_arg(args, double));  // a float argument arrives promoted
    va_end(args);
    hasArgument = true;
  }
  auto* control = dynamic_cast<platform_internal::ProgressControl*>(WidgetOf(this));
  if (!control) return;
  // Any other return type leaves pvRet unwritten, since it may then point to something that is not
  // a float.
  float* result = vtRet == VT_R4 ? static_cast<float*>(pvRet) : nullptr;
  control->Invoke(dwDispID, wFlags, hasArgument ? &argument : nullptr, result);
}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
  CDataExchange dx(this, bSaveAndValidate);
  try {
    // The first field that fails throws and ends the exchange. Fields handled before it keep their
    // new values and those after it are not reached, so a FALSE result can leave the members
    // partly updated.
    DoDataExchange(&dx);
  } catch (const DataExchangeFailure&) {
    return FALSE;
  }
  return TRUE;
}

// Carries out what a message does by default. Closing takes two steps: SC_CLOSE sends WM_CLOSE,
// and the default for WM_CLOSE destroys the window.
LRESULT WindowLink::DefaultProcessing(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowLink* link = this;
  QWidget* w = Widget();
  if (!w) return 0;
  switch (message) {
    case WM_SYSCOMMAND: {
      if (!link->IsTopLevel()) return 0;
      const DWORD style = link->Style();
      // Windows reserves the low four bits of a system command for itself, so they are masked off
      // before comparing: 0xF012 is handled as 0xF010.
      switch (static_cast<UINT>(wParam) & 0xFFF0) {
        case SC_CLOSE:
          wnd->SendMessage(WM_CLOSE);
          break;
        case SC_MINIMIZE:
          // The style is checked here too, so a command sent by code cannot minimise a window that
          // has no minimise box.
          if (style & WS_MINIMIZEBOX) w->showMinimized();
          break;
        case SC_MAXIMIZE:
          if (style & WS_MAXIMIZEBOX) w->showMaximized();
          break;
        case SC_RESTORE:
          w->showNormal();
          break;
        case SC_MOVE:
          // windowHandle is null until the native window exists, and the window system can only
          // move a window that does.
          if (w->windowHandle()) w->windowHandle()->startSystemMove();
          break;
        case SC_SIZE:
          if ((style & WS_THICKFRAME) && w->windowHandle()) {
            w->windowHandle()->startSystemResize(Qt::RightEdge | Qt::BottomEdge);
          }
          break;
        default:
          break;
      }
      return 0;
    }
    case WM_CLOSE:
      wnd->DestroyWindow();
      return 0;
    case WM_SETICON:
      if (!link->IsTopLevel()) return 0;
      return reinterpret_cast<LRESULT>(
          link->SetIcon(wParam == ICON_BIG, reinterpret_cast<HICON>(lParam)));
    case WM_ICONERASEBKGND: {
      auto* dc = reinterpret_cast<HDC__*>(wParam);
      // A device context may have no painter; the message then draws nothing but is still answered
      // as handled.
      if (dc && dc->painter) dc->painter->fillRect(w->rect(), w->palette().window());
      return 1;
    }
    case WM_QUERYDRAGICON:
      return reinterpret_cast<LRESULT>(platform_internal::ClassIcon());
    default:
      return 0;
  }
}
