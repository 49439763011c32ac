// Icons on the Qt side of the window layer.
#pragma once

#include <QPixmap>

#include "platform/kernel/win_types.h"

namespace platform_internal {

// The icon's 32 x 32 picture; a null pixmap for a null icon.
QPixmap IconPixmap(HICON icon);

// The icon of the dialog class (SetClassLong with GCL_HICON): what a
// window without an icon of its own shows.
HICON ClassIcon();

}  // namespace platform_internal
