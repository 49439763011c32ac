/*
 * Binds a key sequence to a message for one window of the layer. The shortcut is a child of the
 * window's widget and is deleted with it.
 */
#include "platform/window/window_shortcut.h"

#include <QKeySequence>
#include <QShortcut>

#include "platform/window/window_link.h"

BOOL AddWindowShortcut(HWND hWnd, const char* keys, UINT message, WPARAM wParam) {
  auto* link = platform_internal::WindowLink::FromHandle(hWnd);
  if (!link || !link->Widget()) return FALSE;
  const QKeySequence sequence = QKeySequence::fromString(QString::fromUtf8(keys));
  if (sequence.isEmpty()) return FALSE;
  auto* shortcut = new QShortcut(sequence, link->Widget());
  // Fires while any widget of the window has the focus, not just the parent.
  shortcut->setContext(Qt::WindowShortcut);
  // Looked up again at the press: the window may be gone by then.
  QObject::connect(shortcut, &QShortcut::activated, [hWnd, message, wParam] {
    if (auto* l = platform_internal::WindowLink::FromHandle(hWnd)) l->Send(message, wParam, 0);
  });
  return TRUE;
}
