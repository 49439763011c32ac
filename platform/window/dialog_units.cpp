/*
 * Scales dialog units and point sizes to pixels, with the rounding done in MulDiv.
 */
#include "platform/window/dialog_units.h"

#include <cstdint>
#include <cstdlib>

// Works on 64-bit magnitudes and restores the sign last, so halves round away from zero: 5 * 6 / 4
// gives (30 + 2) / 4 = 8, and -5 * 6 / 4 gives -8.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const std::int64_t product = static_cast<std::int64_t>(a) * b;
  const bool negative = (product < 0) != (c < 0);
  const std::int64_t n = std::llabs(product);
  const std::int64_t d = std::llabs(static_cast<std::int64_t>(c));
  const std::int64_t q = (n + d / 2) / d;
  if (q > INT32_MAX) return -1;  // the result does not fit
  return static_cast<int>(negative ? -q : q);
}

// Dividing by 26 gives twice the mean letter width, so the + 1 rounds the halving: 338 gives 13,
// then 7.
DialogBaseUnits BaseUnitsFromMetrics(int lettersWidth, int height) {
  return DialogBaseUnits{(lettersWidth / 26 + 1) / 2, height};
}

int PointsToPixels(int points) { return MulDiv(points, 96, 72); }

PixelRect DialogRectToPixels(int x, int y, int cx, int cy, DialogBaseUnits base) {
  return PixelRect{MulDiv(x, base.x, 4), MulDiv(y, base.y, 8), MulDiv(cx, base.x, 4),
                   MulDiv(cy, base.y, 8)};
}

PixelRect DialogClientPixels(const DialogTemplate& t, DialogBaseUnits base) {
  return DialogRectToPixels(0, 0, t.cx, t.cy, base);
}

PixelRect ControlPixels(const DialogControl& c, DialogBaseUnits base) {
  return DialogRectToPixels(c.x, c.y, c.cx, c.cy, base);
}
