// Keys of a top-level window that stand for a command, whatever control has
// the focus: pressing one sends the window `message` with `wParam` (and 0),
// as the item of a menu does.
//
// THREAD SAFETY: user-interface thread only.
#pragma once

#include "platform/kernel/win_types.h"

// `keys` in the portable form "Ctrl+T". FALSE when the window is not one of
// the layer's or the keys mean nothing.
BOOL AddWindowShortcut(HWND hWnd, const char* keys, UINT message, WPARAM wParam);
