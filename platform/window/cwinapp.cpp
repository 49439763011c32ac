/*
 * Runs the application object and keeps a pointer to it, through which the free functions reach
 * its main window and name.
 */
#include "platform/window/cwinapp.h"

#include <unistd.h>

#include <QApplication>
#include <string>

#include "platform/window/icons.h"

namespace {

CWinApp* g_app = nullptr;
bool g_containerEnabled = false;

// The program file's name without its extension.
std::string ModuleDisplayName() {
  char path[4096];
  // readlink writes no terminating zero, so the string is built from the length it returns; a
  // failure gives an empty name.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string name = n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
  const auto slash = name.rfind('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const auto dot = name.rfind('.');
  // Cuts at the last dot only, so "tool.v2.bin" becomes "tool.v2"; a dot in first place stays, or
  // nothing would be left.
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

}  // namespace

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR lpszAppName) {
  m_appName = lpszAppName ? lpszAppName : ModuleDisplayName();
  // Points into m_appName's own buffer, so a later change of that string would leave this pointer
  // dangling.
  m_pszAppName = m_appName.c_str();
  g_app = this;
}

CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run() {
  if (!QCoreApplication::instance()) return ExitInstance();
  QApplication::exec();
  return ExitInstance();
}

int CWinApp::ExitInstance() { return 0; }

HICON CWinApp::LoadIcon(UINT nIDResource) const { return LoadIconResource(nIDResource); }

void CWinApp::OnHelp() {}

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }

const char* AfxGetAppName() {
  if (g_app && g_app->m_pszAppName) return g_app->m_pszAppName;
  static const std::string name = ModuleDisplayName();
  return name.c_str();
}

void AfxEnableControlContainer() { g_containerEnabled = true; }

bool AfxControlContainerEnabled() { return g_containerEnabled; }

int AfxWinMain(CWinApp& app) {
  // A failed InitInstance skips the message loop, but ExitInstance still runs and gives the exit
  // code.
  if (!app.InitInstance()) return app.ExitInstance();
  return app.Run();
}
