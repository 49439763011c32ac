// The desktop shell: opening a file, an address or a mailto: address with
// the user's usual program.
//
// Real backend: runs the desktop's opener (xdg-open; xdg-email for mailto:)
// directly, without a shell, and does not wait for it. Test backend:
// RecordingShell (platform/testing/shell_recording.h) keeps every call.
//
// THREAD SAFETY: user-interface thread.
#pragma once

#include <string>

#include "platform/kernel/installed.h"
#include "platform/kernel/win_types.h"

class ShellBackend {
 public:
  virtual ~ShellBackend() = default;
  // Returns a value above 32 when the opener was started.
  virtual std::intptr_t Open(HWND owner, const std::string& verb, const std::string& file,
                             const std::string& parameters, const std::string& directory,
                             int show) = 0;
};

// The installed shell (platform/kernel/installed.h); by default the real
// desktop opener.
template <>
ShellBackend& InstalledDefault<ShellBackend>();
inline ShellBackend& CurrentShell() { return Installed<ShellBackend>::Current(); }

// Null `verb`, `parameters` or `directory` stand for none.
HINSTANCE ShellExecute(HWND owner, const char* verb, const char* file, const char* parameters,
                       const char* directory, int show);
