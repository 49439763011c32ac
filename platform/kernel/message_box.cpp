// The message box service: the box in use, and the framework's box.
#include "platform/kernel/message_box.h"

#include <atomic>
#include <cstdio>

namespace {

// Shows nothing: the box goes to standard error and is answered as if it
// was closed.
class StderrMessageBox final : public MessageBoxBackend {
 public:
  int Show(HWND, const std::string& text, const std::string& caption, UINT type) override {
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
    return (type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
  }
};

StderrMessageBox g_stderrBox;
std::atomic<MessageBoxBackend*> g_default{&g_stderrBox};
std::atomic<const MessageBoxOwner*> g_owner{nullptr};

}  // namespace

template <>
MessageBoxBackend& InstalledDefault<MessageBoxBackend>() {
  return *g_default.load();
}

void SetDefaultMessageBox(MessageBoxBackend* backend, const MessageBoxOwner* owner) {
  g_default = backend ? backend : &g_stderrBox;
  g_owner = owner;
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  return CurrentMessageBox().Show(owner, text ? text : "", caption ? caption : "", type);
}

int AfxMessageBox(const char* text, UINT type) {
  const MessageBoxOwner* app = g_owner.load();
  return MessageBox(app ? app->MainWindow() : nullptr, text, app ? app->AppName() : "", type);
}
