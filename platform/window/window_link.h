// The window layer's inside: what ties a CWnd to its Qt widget.
//
// Each window (a dialog or one of its controls) is a WindowLink: it owns the
// window's handle in the window registry, points at the widget, and knows
// the CWnd attached to it (the program's object, or a plain CWnd the link
// makes when the program has none, as GetDlgItem hands out). Posted
// messages are queued as Qt events to the link, which lives on the
// user-interface thread, and handled there in posting order.
//
// THREAD SAFETY: QueuePosted may be called from any thread (by
// PostMessage, with the registry locked); everything else is for the
// user-interface thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "platform/kernel/cwnd.h"
#include "platform/kernel/message_queue.h"
#include "platform/window/cmenu.h"
#include "platform/window/dialog_template.h"

class QEventLoop;

namespace platform_internal {

class WindowLink final : public QObject, public MessageTarget, public WindowPeer {
 public:
  // A top-level window when `parent` is null, else a control of `parent`.
  WindowLink(QWidget* widget, WindowLink* parent, int ctrlId, DWORD style, ControlClass cls);
  ~WindowLink() override;
  WindowLink(const WindowLink&) = delete;
  WindowLink& operator=(const WindowLink&) = delete;

  static WindowLink* FromHandle(HWND window);
  // The link of the widget, or of its nearest ancestor that has one.
  static WindowLink* FromWidget(const QWidget* widget);
  static WindowLink* Of(const CWnd* wnd);

  HWND Handle() const { return m_hwnd; }
  QWidget* Widget() const { return m_widget; }
  WindowLink* Parent() const { return m_parent; }
  bool IsTopLevel() const { return m_parent == nullptr; }
  int CtrlId() const { return m_ctrlId; }
  DWORD Style() const { return m_style; }
  ControlClass Class() const { return m_class; }
  const std::vector<WindowLink*>& Children() const { return m_children; }
  WindowLink* Child(int ctrlId) const;

  // The attached object; a plain CWnd made on first use when there is none.
  CWnd* Target();
  bool HasAttached() const { return m_attached != nullptr; }
  // Attaches `wnd` (which must have no window) in place of the current one.
  void Attach(CWnd* wnd);
  // The attached object loses the window.
  void Detach();

  // Delivers a message to the attached object now, on this thread.
  LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam);
  void QueuePosted(UINT message, WPARAM wParam, LPARAM lParam) override;

  // Destroys the window and its controls: WM_DESTROY to the attached
  // objects, the handles unregistered (no post reaches them after this),
  // the widgets deleted, the objects detached. Deletes the link.
  void Destroy();
  // The attached object's view of the window (platform/kernel/cwnd.h).
  void ReleaseObject() override {
    if (IsTopLevel()) {
      Destroy();
    } else {
      Detach();
    }
  }
  void DestroyWindow() override { Destroy(); }
  LRESULT DefaultProcessing(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  // Top-level windows.
  CMenu* SystemMenu() { return m_sysMenu.get(); }
  void ResetSystemMenu();
  HICON Icon(bool big) const { return m_icons[big ? 1 : 0]; }
  HICON SetIcon(bool big, HICON icon);
  void ApplyIcons();  // the window's own icons, else the class icon

  QEventLoop* modalLoop = nullptr;
  bool painting = false;  // while the window handles WM_PAINT from its paint event

 protected:
  bool event(QEvent* e) override;

 private:
  HWND m_hwnd = nullptr;
  QPointer<QWidget> m_widget;
  WindowLink* m_parent;
  int m_ctrlId;
  DWORD m_style;
  ControlClass m_class;
  std::vector<WindowLink*> m_children;
  CWnd* m_attached = nullptr;
  std::unique_ptr<CWnd> m_plain;
  std::unique_ptr<CMenu> m_sysMenu;
  HICON m_icons[2] = {nullptr, nullptr};
};

// Every top-level window of the layer, for the class icon.
std::vector<WindowLink*> TopLevelLinks();

}  // namespace platform_internal
