// Icons: loaded from the program's resources, shared and kept for the
// whole run (they are never destroyed).
//
// THREAD SAFETY: user-interface thread.
#pragma once

#include "platform/kernel/win_types.h"

// The icon with that resource id, or null.
HICON LoadIconResource(UINT id);
// The resource id an icon was loaded from; 0 for null.
UINT IconResourceId(HICON icon);
