/*
 * Fills a window's system menu, greys its items to suit the window's present state and shows it as
 * a Qt pop-up. The CMenu kept by the link is the model; a QMenu is built from it for each showing,
 * after the state is refreshed, and the chosen item's id goes back to the window as WM_SYSCOMMAND.
 */
#include "platform/window/system_menu.h"

#include <QAction>
#include <QMenu>

#include "platform/window/window_link.h"

namespace platform_internal {

void FillDefaultSystemMenu(CMenu& menu, DWORD style) {
  // Either box brings the full list; a command whose own box is missing is greyed later, in
  // UpdateSystemMenuState.
  if (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) {
    menu.AppendMenu(MF_STRING, SC_RESTORE, "元のサイズに戻す(&R)");
    menu.AppendMenu(MF_STRING, SC_MOVE, "移動(&M)");
    menu.AppendMenu(MF_STRING, SC_SIZE, "サイズ変更(&S)");
    menu.AppendMenu(MF_STRING, SC_MINIMIZE, "最小化(&N)");
    menu.AppendMenu(MF_STRING, SC_MAXIMIZE, "最大化(&X)");
    menu.AppendMenu(MF_SEPARATOR);
  } else {
    menu.AppendMenu(MF_STRING, SC_MOVE, "移動(&M)");
  }
  menu.AppendMenu(MF_STRING, SC_CLOSE, "閉じる(&C)\tAlt+F4");
}

void UpdateSystemMenuState(WindowLink& link) {
  CMenu* menu = link.SystemMenu();
  QWidget* w = link.Widget();
  if (!menu || !w) return;
  const DWORD style = link.Style();
  const bool minimized = w->isMinimized();
  const bool maximized = w->isMaximized();
  // Sets the state both ways, so an item greyed at the last showing comes back. For a maximised
  // window, restore is enabled while move, size and maximise are grey.
  auto set = [&](UINT id, bool enabled) {
    menu->EnableMenuItem(id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
  };
  set(SC_RESTORE, minimized || maximized);
  set(SC_MOVE, !minimized && !maximized);
  set(SC_SIZE, (style & WS_THICKFRAME) && !minimized && !maximized);
  set(SC_MINIMIZE, (style & WS_MINIMIZEBOX) && !minimized);
  set(SC_MAXIMIZE, (style & WS_MAXIMIZEBOX) && !maximized);
  set(SC_CLOSE, true);
}

void ShowSystemMenu(WindowLink& link, QPoint globalPos) {
  CMenu* menu = link.SystemMenu();
  if (!menu || !link.Widget()) return;
  UpdateSystemMenuState(link);
  QMenu popup;  // no parent: nothing else owns it while it is up
  popup.setFont(link.Widget()->font());
  for (const CMenu::Item& item : menu->Items()) {
    if (item.flags & MF_SEPARATOR) {
      popup.addSeparator();
      continue;
    }
    QAction* action = popup.addAction(QString::fromUtf8(item.text.c_str()));
    action->setData(item.id);
    action->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
  }
  // Taken before exec, which runs a nested event loop in which the window, and this link with it,
  // may be destroyed.
  const HWND window = link.Handle();
  QAction* chosen = popup.exec(globalPos);
  // The window may have gone while the menu was up.
  WindowLink* still = WindowLink::FromHandle(window);
  // The pointers are only compared, so a deleted link is not touched. `chosen` is null when the
  // menu was dismissed.
  if (!chosen || still != &link) return;
  link.Send(WM_SYSCOMMAND, chosen->data().toUInt(), 0);
}

}  // namespace platform_internal
