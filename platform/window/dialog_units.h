// Dialog units to pixels, the way the dialog manager converts them: from
// the base units of the dialog's font.
//
//   base x = (width of "A".."Z""a".."z" / 26 + 1) / 2, base y = font height
//   x px = MulDiv(x, base x, 4), y px = MulDiv(y, base y, 8)
//
// Each coordinate and each extent is converted on its own.
#pragma once

#include "platform/kernel/win_types.h"
#include "platform/window/dialog_template.h"

struct DialogBaseUnits {
  int x = 0;
  int y = 0;
};

// a * b / c, rounded half away from zero; -1 when c is 0 or the result
// does not fit.
int MulDiv(int a, int b, int c);

// Base units from the font's measures: the advance of the 52 letters and
// the height (ascent + descent) in pixels.
DialogBaseUnits BaseUnitsFromMetrics(int lettersWidth, int height);

// Pixels of a point size at 96 dots per inch.
int PointsToPixels(int points);

struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

PixelRect DialogRectToPixels(int x, int y, int cx, int cy, DialogBaseUnits base);
// The dialog's client size (x, y are 0).
PixelRect DialogClientPixels(const DialogTemplate& t, DialogBaseUnits base);
PixelRect ControlPixels(const DialogControl& c, DialogBaseUnits base);
