// The help page: the copy that comes with the program, found from the
// program's own folder (help/ beside it in a build tree, the documentation
// folder once installed), else the page's address on the web
// (app/addresses.h). F1 in any window opens it with the desktop's opener;
// the main window's button "ヘルプとお願い" opens the address the
// application hands it (CMeterApp::WindowSetup), this one.
//
// THREAD SAFETY: user-interface thread.
#pragma once

#include "platform/files/cstring.h"
#include "platform/kernel/win_types.h"

// The full path of the help page that comes with the program, or the
// page's address when no copy is found.
CString HelpPageAddress();

// Opens the help page with the shell, owned by `owner`; the result is the
// shell's, and nothing is said when it fails.
void OpenHelpPage(HWND owner);
