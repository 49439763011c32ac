#include "platform/window/dialog_font.h"

#include <QFontMetrics>
#include <QStringList>

namespace platform_internal {

namespace {

void InstallSubstitutes() {
  static const bool done = [] {
    // Qt's own substitution table: consulted when a family is not found,
    // before the system's fallback, and the same whatever fontconfig says.
    QFont::insertSubstitutions(
        QString::fromUtf8("ＭＳ Ｐゴシック"),
        QStringList{QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")});
    return true;
  }();
  (void)done;
}

}  // namespace

QFont DialogFont(const char* face, int pointSize) {
  InstallSubstitutes();
  QFont font(QString::fromUtf8(face));
  font.setPixelSize(PointsToPixels(pointSize));
  font.setStyleHint(QFont::SansSerif);
  return font;
}

DialogBaseUnits BaseUnitsOfFont(const QFont& font) {
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return BaseUnitsFromMetrics(width, metrics.height());
}

}  // namespace platform_internal
