// Icons on the Qt side of the window layer. An icon is drawn from its
// scalable picture at the size and scale asked, so it is sharp on every
// screen.
#pragma once

#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include "platform/kernel/win_types.h"

namespace platform_internal {

// The icon's picture `size` pixels square on a screen of `scale` device
// pixels to a pixel (the pixmap's device pixel ratio); a null pixmap for a
// null icon.
QPixmap IconPixmap(HICON icon, int size = 32, qreal scale = 1.0);

// The icon at every size a desktop asks for, 16 to 256 pixels.
QIcon IconOfAllSizes(HICON icon);

// Draws the icon 32 x 32 with its top left at `at`, as sharp as the
// painter's device can show it.
void PaintIcon(QPainter& painter, QPoint at, HICON icon);

// The icon of the dialog class (SetClassLong with GCL_HICON): what a
// window without an icon of its own shows.
HICON ClassIcon();

}  // namespace platform_internal
