// CMeterApp: the application object. Its start-up asks for the machine
// details and then runs the main measurement window; it keeps the details
// for the whole run (the verdict prints them).
//
// THREAD SAFETY: user-interface thread.
#pragma once

#include "platform/files/cstring.h"
#include "platform/window/cwinapp.h"
#include "ui/meter_setup.h"

class CMeterApp : public CWinApp {
 public:
  CMeterApp();

  // Empty until the details dialog has been confirmed.
  CString m_strMaker;        // the PC maker
  CString m_strModelNumber;  // the model number
  CString m_strModel;        // the model name

  // What the main window is given: the three details, the addresses of the
  // build (app/addresses.h) and the folder for the reports (empty: the
  // export's own choice).
  MeterSetup WindowSetup(const CString& reportFolder = CString()) const;

  // Asks for the details until all three are given (Cancel ends the
  // program), then runs the main window. Always FALSE: the program ends
  // when it returns.
  BOOL InitInstance() override;

 protected:
  // F1 in any of the program's windows: the help page (app/help_page.h).
  void OnHelp();

  DECLARE_MESSAGE_MAP()
};

extern CMeterApp theApp;
