// The system menu: Linux window managers keep a window menu of their own,
// so the layer shows each window's system menu itself, as a pop-up on
// Alt+Space and on a right click in the window. Choosing an item sends
// WM_SYSCOMMAND with the item's command to the window.
#pragma once

#include <QPoint>

#include "platform/window/cmenu.h"

namespace platform_internal {

class WindowLink;

// The framework's items for a window of that style: restore, move, size,
// minimise, maximise and close for a window with a minimise or maximise
// box; move and close for any other.
void FillDefaultSystemMenu(CMenu& menu, DWORD style);

// Greys the framework's items that do not apply to the window as it is now
// (restore unless minimised, size without a sizing frame, ...).
void UpdateSystemMenuState(WindowLink& link);

// Shows the pop-up at `globalPos` and sends the chosen command.
void ShowSystemMenu(WindowLink& link, QPoint globalPos);

}  // namespace platform_internal
