// The device context behind HDC: a painter on a window that is painting
// itself, or nothing to paint on.
#pragma once

#include <QPainter>
#include <QWidget>

struct HDC__ {
  QPainter* painter = nullptr;  // null: drawing does nothing
  QWidget* widget = nullptr;
};
