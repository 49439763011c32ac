/*
 * Finds the help page and opens it through the shell. A local copy wins, the build tree's place
 * before the installed one; the web address is the fallback.
 */
#include "app/help_page.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "app/addresses.h"
#include "platform/files/path.h"
#include "platform/files/shell.h"

CString HelpPageAddress() {
  namespace fs = std::filesystem;
  const std::string program = CurrentProcessInfo().ExecutablePath();
  if (!program.empty()) {
    const fs::path folder = fs::path(program).parent_path();
    for (const char* place : {HelpPageInBuildTree, HelpPageInstalled}) {
      const fs::path page = (folder / place).lexically_normal();
      std::error_code error;
      // With the error code, a failed lookup does not throw and counts as not found.
      if (fs::is_regular_file(page, error)) return CString(page.string().c_str());
    }
  }
  return CString(HelpPageUrl);
}

void OpenHelpPage(HWND owner) {
  ShellExecute(owner, "open", HelpPageAddress(), nullptr, nullptr, SW_SHOW);
}
