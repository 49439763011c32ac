// CWinApp: the application object. The program defines exactly one
// (a global); AfxWinMain runs it.
//
// THREAD SAFETY: user-interface thread.
#pragma once

#include <string>

#include "platform/kernel/afx_msgmap.h"
#include "platform/kernel/cwnd.h"

// The framework's help command (F1).
inline constexpr UINT ID_HELP = 0xE146;

class CWinApp : public CCmdTarget {
 public:
  // Without a name the display name is the program file's name without its
  // extension.
  explicit CWinApp(LPCTSTR lpszAppName = nullptr);
  ~CWinApp() override;
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual BOOL InitInstance();
  // The message loop, for an application whose InitInstance returns TRUE.
  virtual int Run();
  virtual int ExitInstance();

  HICON LoadIcon(UINT nIDResource) const;
  // The controls of this layer always have the three-dimensional look.
  BOOL Enable3dControls() { return TRUE; }

  // The framework's help handler. The program has no help file, so it
  // shows nothing.
  void OnHelp();

  CWnd* m_pMainWnd = nullptr;
  LPCTSTR m_pszAppName = nullptr;

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  std::string m_appName;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
// The application's display name (the caption of the framework's message
// boxes); the program file's name without extension when there is no
// application object.
const char* AfxGetAppName();

// Lets dialog templates hold controls of the control container (the
// progress bar); a dialog with one fails to build until this is called.
void AfxEnableControlContainer();
bool AfxControlContainerEnabled();

// Runs the application object (the program's one global CWinApp, named
// here so that it is linked in): InitInstance, and Run when that returns
// TRUE. Returns the process's exit code.
int AfxWinMain(CWinApp& app);
