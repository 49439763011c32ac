// Text at the widget edge: the program's UTF-8 and CR LF line ends on one
// side, Qt's UTF-16 and LF on the other.
#pragma once

#include <QString>

namespace platform_internal {

// CR LF (and a lone CR) to LF, for a multi-line widget.
QString FromCrLf(const QString& text);
// LF to CR LF, as a multi-line edit gives its text.
QString ToCrLf(const QString& text);
// A static text's "&" marks: "&&" shows one "&", a single "&" is dropped.
QString StripMnemonics(const QString& text);

}  // namespace platform_internal
