// Setting up Qt's application object for the window layer. main() makes it
// with MakeQtApplication; the dialog tests create the QApplication on the
// offscreen platform themselves and then call PrepareQtApplication.
#pragma once

#include <memory>

class QApplication;

// Numbers are formatted in the C locale again (QApplication set the process
// locale from the environment); the program ends when InitInstance
// returns, not when a window closes; Qt's own texts (the edit fields'
// menus) are Japanese like the rest of the program; message boxes are Qt
// message boxes (platform/window/message_box_qt.h).
void PrepareQtApplication(QApplication& app);

// The program's QApplication, prepared, or no return: without a usable
// display the process prints one line on stderr, in Japanese and English,
// that names the problem, and ends at once with `noDisplayStatus`.
//
// Where Qt is going to use the X display (QT_QPA_PLATFORM unset or xcb,
// and no Wayland session), that display must answer the connection within
// kDisplayAnswerMs: a display that is not set, not there, refuses the
// connection or does not answer (a frozen server) ends the start here.
// Any other platform (offscreen, Wayland) is Qt's to start; if Qt cannot
// start it, the same kind of line replaces Qt's abort and its hints.
// Qt's own chatter (its debug, information and warning messages, such as
// QStandardPaths' about XDG_RUNTIME_DIR) is not the user's: it is dropped
// for the life of the process unless QT_LOGGING_RULES asks for Qt's
// logging; Qt's critical messages are passed on once it runs.
std::unique_ptr<QApplication> MakeQtApplication(int& argc, char** argv, int noDisplayStatus);

inline constexpr int kDisplayAnswerMs = 3000;
