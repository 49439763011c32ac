// Message boxes, with the button labels a Japanese system shows.
//
// Real backend: a Qt message box, modal to its owner, which the window
// layer installs as the default when the program prepares Qt
// (platform/window/qt_application.h). Test backend: ScriptedMessageBox
// (platform/testing/message_box_scripted.h) records each box and answers
// from a script. Before the window layer installs its box, a box is written
// to standard error and answered as if closed: IDOK, or IDNO for Yes/No.
//
// THREAD SAFETY: user-interface thread.
#pragma once

#include <string>

#include "platform/kernel/installed.h"
#include "platform/kernel/win_types.h"

class MessageBoxBackend {
 public:
  virtual ~MessageBoxBackend() = default;
  // Shows the box and returns IDOK, IDYES or IDNO (or IDCANCEL). `owner`
  // may be null (no owner window). Texts are UTF-8.
  virtual int Show(HWND owner, const std::string& text, const std::string& caption, UINT type) = 0;
};

// The framework's own box (AfxMessageBox) is owned by the application's
// main window and captioned with the program's display name; the window
// layer, which knows the application, says where to find them.
class MessageBoxOwner {
 public:
  virtual ~MessageBoxOwner() = default;
  virtual HWND MainWindow() const = 0;
  virtual const char* AppName() const = 0;
};

// The installed box (platform/kernel/installed.h); by default the one the
// window layer set with SetDefaultMessageBox.
template <>
MessageBoxBackend& InstalledDefault<MessageBoxBackend>();
inline MessageBoxBackend& CurrentMessageBox() { return Installed<MessageBoxBackend>::Current(); }
// The window layer's real box and the application it asks.
void SetDefaultMessageBox(MessageBoxBackend* backend, const MessageBoxOwner* owner);

int MessageBox(HWND owner, const char* text, const char* caption, UINT type);

// The framework's box with the program's display name as caption.
int AfxMessageBox(const char* text, UINT type = MB_OK);
