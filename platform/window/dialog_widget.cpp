#include "platform/window/dialog_widget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPushButton>

#include "platform/kernel/afx_msgmap.h"
#include "platform/window/cwinapp.h"
#include "platform/window/dialog_template.h"
#include "platform/window/system_menu.h"
#include "platform/window/window_link.h"

namespace platform_internal {

DialogWidget::DialogWidget(QWidget* owner, Qt::WindowFlags flags) : QWidget(owner, flags) {}

void DialogWidget::WatchKeys(QWidget* control) { control->installEventFilter(this); }

bool DialogWidget::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress && m_link) {
    if (DialogKey(static_cast<QKeyEvent*>(e))) return true;
  }
  if (e->type() == QEvent::ContextMenu && m_link && m_link->SystemMenu() &&
      static_cast<QContextMenuEvent*>(e)->reason() == QContextMenuEvent::Keyboard) {
    // Some window systems turn the Menu key into a context menu event for
    // the focused control: it opens the system menu there too, not the
    // control's own menu.
    ShowSystemMenu(*m_link, mapToGlobal(QPoint(0, 0)));
    return true;
  }
  return QWidget::eventFilter(watched, e);
}

void DialogWidget::keyPressEvent(QKeyEvent* e) {
  if (m_link && DialogKey(e)) return;
  QWidget::keyPressEvent(e);
}

bool DialogWidget::DialogKey(QKeyEvent* e) {
  const auto mods = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      if (mods) return false;
      WindowLink* focus = WindowLink::FromWidget(QApplication::focusWidget());
      if (focus && focus->Parent() == m_link && focus->Class() == ControlClass::Edit &&
          (focus->Style() & ES_MULTILINE) && (focus->Style() & ES_WANTRETURN)) {
        return false;  // the edit keeps its Enter
      }
      PressEnter();
      return true;
    }
    case Qt::Key_Escape: {
      if (mods) return false;
      WindowLink* cancel = m_link->Child(IDCANCEL);
      if (!cancel || cancel->Widget()->isEnabled()) {
        m_link->Send(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(cancel ? cancel->Handle() : nullptr));
      }
      return true;
    }
    case Qt::Key_Space:
      // Alt+Space, which most window managers keep for their own menu.
      if (mods != Qt::AltModifier || !m_link->SystemMenu()) return false;
      ShowSystemMenu(*m_link, mapToGlobal(QPoint(0, 0)));
      return true;
    case Qt::Key_F10:
    case Qt::Key_Menu: {
      // Shift+F10 and the Menu key, the keys of a context menu on Linux,
      // which no window manager takes.
      const bool shift = e->modifiers() & Qt::ShiftModifier;
      const bool menuKey = e->key() == Qt::Key_Menu ? !mods && !shift : !mods && shift;
      if (!menuKey || !m_link->SystemMenu()) return false;
      ShowSystemMenu(*m_link, mapToGlobal(QPoint(0, 0)));
      return true;
    }
    case Qt::Key_F1:
      if (mods) return false;
      m_link->Send(WM_COMMAND, MAKEWPARAM(ID_HELP, BN_CLICKED), 0);
      return true;
    default:
      return false;
  }
}

void DialogWidget::PressEnter() {
  // A focused push button is the one Enter presses; else the default button
  // when it is enabled; a dialog without one gets IDOK.
  WindowLink* focus = WindowLink::FromWidget(QApplication::focusWidget());
  WindowLink* button = nullptr;
  if (focus && focus->Parent() == m_link && qobject_cast<QPushButton*>(focus->Widget())) {
    button = focus;
  } else if (m_defaultId) {
    button = m_link->Child(m_defaultId);
    if (!button) return;
  }
  if (!button) {
    m_link->Send(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return;
  }
  if (!button->Widget()->isEnabled()) return;
  m_link->Send(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(button->CtrlId()), BN_CLICKED),
               reinterpret_cast<LPARAM>(button->Handle()));
}

void DialogWidget::closeEvent(QCloseEvent* e) {
  // The dialog decides: the close box is the system command SC_CLOSE.
  e->ignore();
  if (m_link) m_link->Send(WM_SYSCOMMAND, SC_CLOSE, 0);
}

void DialogWidget::contextMenuEvent(QContextMenuEvent* e) {
  if (!m_link || !m_link->SystemMenu()) {
    e->ignore();
    return;
  }
  const bool keyboard = e->reason() == QContextMenuEvent::Keyboard;
  ShowSystemMenu(*m_link, keyboard ? mapToGlobal(QPoint(0, 0)) : e->globalPos());
}

void DialogWidget::paintEvent(QPaintEvent*) {
  if (!m_link) return;
  m_link->painting = true;
  m_link->Send(WM_PAINT, 0, 0);
  m_link->painting = false;
}

}  // namespace platform_internal
