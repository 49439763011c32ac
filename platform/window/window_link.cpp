/*
 * Ties each window handle, Qt widget and CWnd together through one link and carries messages
 * between them. Two maps find a link by handle or by widget, and a list holds the top-level links;
 * the constructor enters a link in them and Destroy takes it out. Sent messages go straight to the
 * target's window procedure, while posted ones travel as Qt events and take the same path once the
 * event loop delivers them. Destroy is the normal end of a window and deletes the link, so no
 * caller may use the pointer afterwards.
 */
#include "platform/window/window_link.h"

#include <QCoreApplication>
#include <QEvent>
#include <QIcon>
#include <algorithm>
#include <unordered_map>

#include "platform/window/cwinapp.h"
#include "platform/window/icon_qt.h"
#include "platform/window/system_menu.h"

namespace platform_internal {

namespace {

struct PostedMessage final : QEvent {
  static QEvent::Type Kind() {
    // Registered once: the sender and WindowLink::event must compare the same number.
    static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
    return kind;
  }
  PostedMessage(UINT m, WPARAM w, LPARAM l) : QEvent(Kind()), message(m), wParam(w), lParam(l) {}
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// User-interface thread only.
std::unordered_map<HWND, WindowLink*>& Handles() {
  static std::unordered_map<HWND, WindowLink*> handles;
  return handles;
}
std::unordered_map<const QWidget*, WindowLink*>& Widgets() {
  static std::unordered_map<const QWidget*, WindowLink*> widgets;
  return widgets;
}
std::vector<WindowLink*>& TopLevels() {
  static std::vector<WindowLink*> links;
  return links;
}

}  // namespace

// Returns a copy, so a caller can go through it while windows come and go.
std::vector<WindowLink*> TopLevelLinks() { return TopLevels(); }

WindowLink::WindowLink(QWidget* widget, WindowLink* parent, int ctrlId, DWORD style,
                       ControlClass cls)
    : m_widget(widget), m_parent(parent), m_ctrlId(ctrlId), m_style(style), m_class(cls) {
  if (m_parent) {
    m_parent->m_children.push_back(this);
  } else {
    TopLevels().push_back(this);
    // Without WS_SYSMENU the link has no system menu, and SystemMenu() gives null.
    if (style & WS_SYSMENU) {
      m_sysMenu = std::make_unique<CMenu>();
      FillDefaultSystemMenu(*m_sysMenu, style);
    }
  }
  Widgets()[widget] = this;
  m_hwnd = RegisterWindow(this);
  Handles()[m_hwnd] = this;
}

WindowLink::~WindowLink() {
  // Destroy() normally ran; this only covers a link dropped without it.
  Detach();
  if (m_plain) m_plain->m_pLink = nullptr;
  // Null after Destroy, which has already removed the handle.
  if (m_hwnd) {
    UnregisterWindow(m_hwnd);
    Handles().erase(m_hwnd);
  }
}

WindowLink* WindowLink::FromHandle(HWND window) {
  auto it = Handles().find(window);
  return it == Handles().end() ? nullptr : it->second;
}

WindowLink* WindowLink::FromWidget(const QWidget* widget) {
  // A click on an inner widget of a control thus finds the control's link, and one on bare dialog
  // area the dialog's.
  for (; widget; widget = widget->parentWidget()) {
    auto it = Widgets().find(widget);
    if (it != Widgets().end()) return it->second;
  }
  return nullptr;
}

WindowLink* WindowLink::Of(const CWnd* wnd) {
  // Every peer is a link: the window layer is the one that attaches them.
  return wnd ? static_cast<WindowLink*>(wnd->m_pLink) : nullptr;
}

WindowLink* WindowLink::Child(int ctrlId) const {
  // Looks at direct children only and returns the first match; labels that share -1 cannot be told
  // apart this way.
  for (WindowLink* c : m_children) {
    if (c->m_ctrlId == ctrlId) return c;
  }
  return nullptr;
}

CWnd* WindowLink::Target() {
  if (m_attached) return m_attached;
  // Made once and kept for the link's life, so repeated calls give the same pointer while nothing
  // is attached.
  if (!m_plain) {
    m_plain = std::make_unique<CWnd>();
    m_plain->m_hWnd = m_hwnd;
    m_plain->m_pLink = this;
  }
  return m_plain.get();
}

void WindowLink::Attach(CWnd* wnd) {
  // Clears the former object's handle and link first, so that two objects never claim this window.
  Detach();
  m_attached = wnd;
  wnd->m_hWnd = m_hwnd;
  wnd->m_pLink = this;
}

void WindowLink::Detach() {
  if (!m_attached) return;
  m_attached->m_hWnd = nullptr;
  m_attached->m_pLink = nullptr;
  m_attached = nullptr;
}

LRESULT WindowLink::Send(UINT message, WPARAM wParam, LPARAM lParam) {
  return AfxCallWndProc(Target(), message, wParam, lParam);
}

void WindowLink::QueuePosted(UINT message, WPARAM wParam, LPARAM lParam) {
  // The event queue takes ownership of the event and deletes it after delivery.
  QCoreApplication::postEvent(this, new PostedMessage(message, wParam, lParam));
}

bool WindowLink::event(QEvent* e) {
  if (e->type() == PostedMessage::Kind()) {
    auto* m = static_cast<PostedMessage*>(e);
    Send(m->message, m->wParam, m->lParam);
    return true;
  }
  return QObject::event(e);
}

void WindowLink::Destroy() {
  // Sent first, while the handle, the widget and the controls still exist for the handler to use.
  if (m_attached) Send(WM_DESTROY, 0, 0);
  if (CWinApp* app = AfxGetApp(); app && m_attached && app->m_pMainWnd == m_attached) {
    app->m_pMainWnd = nullptr;  // the main window is gone
  }
  // Works on a copy because each child removes itself from m_children. Children also go before the
  // top-level widget is deleted: after that their QPointers would be null and their entries in the
  // widget map could not be found.
  for (WindowLink* child : std::vector<WindowLink*>(m_children)) child->Destroy();
  // From here a lookup by handle finds nothing, so code that kept only the HWND can tell that the
  // window has gone.
  UnregisterWindow(m_hwnd);
  Handles().erase(m_hwnd);
  m_hwnd = nullptr;
  Detach();
  if (m_plain) {
    m_plain->m_hWnd = nullptr;
    m_plain->m_pLink = nullptr;
  }
  Widgets().erase(m_widget.data());
  if (m_parent) {
    auto& siblings = m_parent->m_children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  } else {
    auto& tops = TopLevels();
    tops.erase(std::remove(tops.begin(), tops.end(), this), tops.end());
    delete m_widget.data();  // with it, the controls' widgets
  }
  delete this;  // pending posted events go with the object
}

void WindowLink::ResetSystemMenu() {
  if (!m_sysMenu) return;
  // Replaces the menu object, so a pointer obtained earlier from SystemMenu() is no longer valid.
  // Items the program appended are lost.
  m_sysMenu = std::make_unique<CMenu>();
  FillDefaultSystemMenu(*m_sysMenu, m_style);
}

HICON WindowLink::SetIcon(bool big, HICON icon) {
  // The previous icon is handed back, not freed.
  HICON previous = m_icons[big ? 1 : 0];
  m_icons[big ? 1 : 0] = icon;
  ApplyIcons();
  return previous;
}

void WindowLink::ApplyIcons() {
  if (!m_widget) return;
  // The big icon, else the small one, else the class icon: each at every
  // size, so the desktop never scales up a small picture.
  HICON h = m_icons[1] ? m_icons[1] : m_icons[0] ? m_icons[0] : ClassIcon();
  m_widget->setWindowIcon(IconOfAllSizes(h));
}

}  // namespace platform_internal
