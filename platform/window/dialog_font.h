// The dialogs' font. Templates name "ＭＳ Ｐゴシック", a family no Debian
// package provides under that name; the layer makes a Japanese proportional
// Gothic stand in for it: IPAPGothic (fonts-ipafont-gothic), else Noto Sans
// CJK JP (fonts-noto-cjk).
#pragma once

#include <QFont>

#include "platform/window/dialog_units.h"

namespace platform_internal {

// The font of a template: the face at the point size, in pixels at 96 dpi.
QFont DialogFont(const char* face, int pointSize);

// The dialog base units of a font.
DialogBaseUnits BaseUnitsOfFont(const QFont& font);

}  // namespace platform_internal
