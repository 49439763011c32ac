// Setting up Qt's application object for the window layer. main() and the
// dialog tests create the QApplication and then call this.
#pragma once

class QApplication;

// Numbers are formatted in the C locale again (QApplication set the process
// locale from the environment); the program ends when InitInstance
// returns, not when a window closes; Qt's own texts (the edit fields'
// menus) are Japanese like the rest of the program; message boxes are Qt
// message boxes (platform/window/message_box_qt.h).
void PrepareQtApplication(QApplication& app);
