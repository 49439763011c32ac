// Message boxes, with the button labels a Japanese system shows.
//
// Real backend: a Qt message box, modal to its owner. Test backend:
// ScriptedMessageBox (platform/message_box_scripted.h) records each box and
// answers from a script.
//
// THREAD SAFETY: user-interface thread.
#pragma once

#include <string>

#include "platform/win_types.h"

class MessageBoxBackend {
 public:
  virtual ~MessageBoxBackend() = default;
  // Shows the box and returns IDOK, IDYES or IDNO (or IDCANCEL). `owner`
  // may be null (no owner window). Texts are UTF-8.
  virtual int Show(HWND owner, const std::string& text, const std::string& caption, UINT type) = 0;
};

MessageBoxBackend& CurrentMessageBox();
void SetMessageBox(MessageBoxBackend* backend);  // null: the real one

int MessageBox(HWND owner, const char* text, const char* caption, UINT type);

// The framework's box with the program's display name as caption.
int AfxMessageBox(const char* text, UINT type = MB_OK);
