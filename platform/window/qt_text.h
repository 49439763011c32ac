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

// A window's caption as the window system gets it, and back. Qt gives a
// window with an empty title the application's name, and a window manager
// shows a window without a name as "Unnamed Window" or the like; so an
// empty caption goes out as one zero-width space, which shows nothing.
QString TitleForCaption(const QString& caption);
QString CaptionOfTitle(const QString& title);

}  // namespace platform_internal
