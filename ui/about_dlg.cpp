/*
 * Ties the about box to its dialog template; CDialog supplies the behaviour.
 */
#include "ui/about_dlg.h"

CAboutDlg::CAboutDlg() : CDialog(CAboutDlg::IDD) {}
