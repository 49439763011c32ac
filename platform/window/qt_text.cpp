/*
 * Converts text between the program's conventions and Qt's: line ends, "&" marks and empty window
 * captions. Each function returns a new string and leaves its argument alone.
 */
#include "platform/window/qt_text.h"

namespace platform_internal {

QString FromCrLf(const QString& text) {
  QString out = text;
  // Pairs go first; otherwise the next step would turn each CR LF into two line feeds.
  out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return out;
}

QString ToCrLf(const QString& text) {
  QString out = text;
  // Expects bare LF: an existing CR LF would become CR CR LF.
  out.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return out;
}

QString StripMnemonics(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&')) {
      // "A&&B" gives "A&B"; a trailing single "&" is dropped.
      if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
        out += QLatin1Char('&');
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

namespace {
const QChar kEmptyCaption(0x200B);  // ZERO WIDTH SPACE
}  // namespace

QString TitleForCaption(const QString& caption) {
  return caption.isEmpty() ? QString(kEmptyCaption) : caption;
}

QString CaptionOfTitle(const QString& title) {
  return title == QString(kEmptyCaption) ? QString() : title;
}

}  // namespace platform_internal
