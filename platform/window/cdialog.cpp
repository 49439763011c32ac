/*
 * Runs a template-built window as a modal dialog on a nested Qt event loop. DoModal creates and
 * destroys the window, while EndDialog just records the result, hides the window and stops the
 * loop. The OK and cancel commands come in through the message map, and WM_CLOSE is turned into
 * the cancel command. The window can disappear while handlers run, so its WindowLink is looked up
 * again after them.
 */
#include "platform/window/cdialog.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>

#include "platform/window/cwinapp.h"
#include "platform/window/dialog_builder.h"
#include "platform/window/window_link.h"

using platform_internal::WindowLink;

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
ON_COMMAND(IDOK, OnOKCommand)
ON_COMMAND(IDCANCEL, OnCancelCommand)
END_MESSAGE_MAP()

namespace {

// The owner of a dialog run without a parent: the application's main
// window, when it has a window and is not the dialog itself.
QWidget* OwnerWidget(CWnd* dialog, CWnd* parent) {
  CWnd* owner = parent;
  if (!owner) {
    CWnd* main = AfxGetMainWnd();
    if (main != dialog) owner = main;
  }
  WindowLink* link = WindowLink::Of(owner);
  return link ? link->Widget() : nullptr;
}

// With no owner, the primary screen's available area is used; an empty area leaves the position
// alone. For an owner frame 800 wide at x = 100 and a dialog 300 wide, the centre is 499 and the
// left edge 349.
void Center(QWidget* w, QWidget* owner) {
  QRect area;
  if (owner) {
    area = owner->frameGeometry();
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    area = screen->availableGeometry();
  }
  if (area.isEmpty()) return;
  w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
}

// The first control in tab order that can take the focus.
void FocusFirstTabStop(WindowLink& dialog) {
  for (WindowLink* child : dialog.Children()) {
    QWidget* w = child->Widget();
    if ((child->Style() & WS_TABSTOP) && w->isEnabled() && !w->isHidden() &&
        w->focusPolicy() != Qt::NoFocus) {
      w->setFocus(Qt::TabFocusReason);
      return;
    }
  }
}

}  // namespace

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDHelp(nIDTemplate), m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() = default;

INT_PTR CDialog::DoModal() {
  const DialogTemplate* t = FindDialogTemplate(m_nIDTemplate);
  // A dialog that already has a window is refused before the state of its current run is touched.
  if (!t || m_hWnd) return -1;
  QWidget* owner = OwnerWidget(this, m_pParentWnd);
  WindowLink* link = platform_internal::BuildDialog(this, *t, owner);
  if (!link) return -1;
  // Reset before WM_INITDIALOG goes out, because its handler may already call EndDialog.
  m_nModalResult = -1;
  m_bEnded = false;

  QWidget* w = link->Widget();
  w->setWindowModality(Qt::ApplicationModal);
  Center(w, owner);
  // Nonzero asks for the default focus; an OnInitDialog that sets the focus itself returns FALSE
  // to keep it.
  if (SendMessage(WM_INITDIALOG, 0, 0) && WindowLink::Of(this))
    FocusFirstTabStop(*WindowLink::Of(this));

  // If EndDialog was called during WM_INITDIALOG, the dialog is never shown and its result is
  // returned directly.
  if (!m_bEnded && WindowLink::Of(this)) {
    w->show();
    if (t->style & DS_SETFOREGROUND) w->raise();
    w->activateWindow();
    QEventLoop loop;
    // Lets EndDialog reach the loop; cleared below because the loop lives on the stack.
    WindowLink::Of(this)->modalLoop = &loop;
    loop.exec(QEventLoop::DialogExec);
    if (WindowLink::Of(this)) WindowLink::Of(this)->modalLoop = nullptr;
  }
  DestroyWindow();
  return m_nModalResult;
}

void CDialog::EndDialog(int nResult) {
  m_nModalResult = nResult;
  m_bEnded = true;
  if (!WindowLink::Of(this)) return;
  WindowLink::Of(this)->Widget()->hide();
  if (WindowLink::Of(this)->modalLoop) WindowLink::Of(this)->modalLoop->exit(0);
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) { return OnInitDialog(); }

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // Failed validation or transfer leaves the dialog open.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnCmdMsg(UINT nID, int nCode) {
  if (CWnd::OnCmdMsg(nID, nCode)) return TRUE;
  // Commands no window handles go to the application (F1's ID_HELP).
  CWinApp* app = AfxGetApp();
  return app ? app->OnCmdMsg(nID, nCode) : FALSE;
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    // A dialog closes as if its cancel button were pressed.
    CWnd* cancel = GetDlgItem(IDCANCEL);
    // A disabled cancel button blocks closing; a missing one does not.
    if (!cancel || cancel->IsWindowEnabled()) {
      SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                  reinterpret_cast<LPARAM>(cancel ? cancel->GetSafeHwnd() : nullptr));
    }
    return 0;
  }
  return CWnd::DefWindowProc(message, wParam, lParam);
}
