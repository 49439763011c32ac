// CAboutDlg: the about box (template 100). OK, Escape and the close box end
// it.
//
// THREAD SAFETY: user-interface thread.
#pragma once

#include "platform/window/cdialog.h"
#include "res/resource.h"

class CAboutDlg : public CDialog {
 public:
  CAboutDlg();
  enum { IDD = IDD_ABOUTBOX };
};
