// MeterSetup: what the main window is given by the application that runs
// it: the machine details typed at the start, the folder the reports go to,
// and the two addresses the window opens. The application fills it before
// the window is made; the window only reads it.
//
// THREAD SAFETY: plain data, copied into the window.
#pragma once

#include "platform/files/cstring.h"

struct MeterSetup {
  CString maker{};        // the PC maker
  CString model{};        // the model name
  CString modelNumber{};  // the model number
  // The folder the reports go to; empty: the export's own choice (the
  // program's folder, else the documents folder).
  CString reportFolder{};
  CString helpPageUrl{};         // the help button's page
  CString supportMailAddress{};  // the address the export's mail goes to
};
