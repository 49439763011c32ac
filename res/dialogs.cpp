// Dialog templates 100 (about box), 102 (main window) and 132 (machine
// details). Controls in template order, which is the tab order.
#include <iterator>

#include "platform/window/dialog_template.h"
#include "res/resource.h"

namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kButton = kChild | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kDefButton = kChild | WS_TABSTOP | BS_DEFPUSHBUTTON;
constexpr DWORD kEdit = kChild | WS_TABSTOP | WS_BORDER | ES_LEFT;
// One-line fields scroll horizontally as the text grows.
constexpr DWORD kOneLineEdit = kEdit | ES_AUTOHSCROLL;
// Multi-line fields keep each line whole: no word wrap.
constexpr DWORD kMultiLineEdit = kEdit | ES_MULTILINE | ES_AUTOHSCROLL;
constexpr DWORD kLabel = kChild | SS_LEFT;

constexpr DialogControl kAboutControls[] = {
    {-1, ControlClass::Static, "", kChild | SS_ICON, 11, 17, 20, 20, IDR_MAINFRAME},
    {-1, ControlClass::Static, "Orvenda Version " ORVENDA_VERSION, kLabel | SS_NOPREFIX, 40, 10,
     119, 8},
    {-1, ControlClass::Static, "Copyright (C) 2026 Orvenda developers", kLabel, 40, 25, 119, 8},
    {IDOK, ControlClass::Button, "OK", kDefButton, 178, 7, 50, 14},
};

constexpr DialogControl kMeterControls[] = {
    {IDOK, ControlClass::Button, "録音測定開始", kDefButton, 7, 7, 65, 14},
    {IDCANCEL, ControlClass::Button, "終了", kButton, 220, 299, 62, 14},
    {IDC_REC_TOTAL, ControlClass::Edit, "", kOneLineEdit, 7, 34, 43, 14},
    {-1, ControlClass::Static, "ms ÷", kLabel, 54, 37, 23, 11},
    {IDC_REC_COUNT, ControlClass::Edit, "", kOneLineEdit, 79, 34, 30, 14},
    {-1, ControlClass::Static, "回 ＝ 平均", kLabel, 115, 37, 36, 11},
    {IDC_REC_AVERAGE, ControlClass::Edit, "", kOneLineEdit, 151, 34, 41, 14},
    {IDC_PLAY_TOTAL, ControlClass::Edit, "", kOneLineEdit, 7, 95, 43, 14},
    {IDC_PLAY_COUNT, ControlClass::Edit, "", kOneLineEdit, 78, 95, 31, 14},
    {IDC_PLAY_AVERAGE, ControlClass::Edit, "", kOneLineEdit, 151, 95, 41, 14},
    {IDC_REPORT, ControlClass::Edit, "", kMultiLineEdit | ES_READONLY | WS_VSCROLL | ES_WANTRETURN,
     7, 123, 275, 89},
    {IDC_PLAY_START, ControlClass::Button, "再生測定開始", kButton, 7, 71, 65, 14},
    {IDC_PROGRESS, ControlClass::OleControl, "", kChild, 7, 219, 275, 12, 0, &CLSID_ProgressBar},
    {-1, ControlClass::Static, "ms    誤差", kLabel, 197, 36, 34, 11},
    {-1, ControlClass::Static, "ms ÷", kLabel, 54, 95, 23, 11},
    {-1, ControlClass::Static, "回 ＝ 平均", kLabel, 115, 97, 35, 11},
    {IDC_REC_ERROR, ControlClass::Edit, "", kOneLineEdit, 232, 34, 36, 14},
    {-1, ControlClass::Static, "％", kLabel, 271, 38, 11, 8},
    {-1, ControlClass::Static, "ms    誤差", kLabel, 197, 95, 34, 11},
    {-1, ControlClass::Static, "％", kLabel, 271, 97, 11, 8},
    {IDC_PLAY_ERROR, ControlClass::Edit, "", kOneLineEdit, 232, 95, 36, 14},
    {IDC_VERDICT, ControlClass::Edit, "", kMultiLineEdit | ES_READONLY | ES_WANTRETURN, 7, 237, 275,
     53},
    {IDC_EXPORT, ControlClass::Button, "ファイルへ書き出す", kButton, 7, 298, 72, 15},
    {IDC_HELP_PAGE, ControlClass::Button, "ヘルプとお願い", kButton, 88, 298, 63, 15},
    {IDC_PLAY_DEVICE, ControlClass::Edit, "", kOneLineEdit | ES_READONLY, 79, 71, 203, 14},
    {IDC_REC_DEVICE, ControlClass::Edit, "", kOneLineEdit | ES_READONLY, 79, 7, 203, 13},
    {IDC_REC_JITTER, ControlClass::Edit, "", kOneLineEdit, 197, 53, 85, 14},
    {-1, ControlClass::Static, "ゆらぎ度(標準偏差)", kChild | SS_RIGHT, 115, 55, 77, 11},
};

constexpr DialogControl kMachineInfoControls[] = {
    {IDOK, ControlClass::Button, "OK", kDefButton, 30, 94, 50, 14},
    {IDCANCEL, ControlClass::Button, "ｷｬﾝｾﾙ", kButton, 99, 94, 50, 14},
    {-1, ControlClass::Static,
     "Orvendaのご利用ありがとうございます\n"
     "できれば、測定されたデータをメールにて送っていただけると、助かります。",
     kLabel, 7, 7, 167, 29},
    {-1, ControlClass::Static, "パソコンメーカ", kLabel, 10, 41, 49, 9},
    {IDC_MAKER, ControlClass::Edit, "", kOneLineEdit, 65, 40, 109, 12},
    {-1, ControlClass::Static, "機種名", kLabel, 10, 57, 50, 9},
    {IDC_MODEL, ControlClass::Edit, "", kOneLineEdit, 65, 55, 109, 12},
    {-1, ControlClass::Static, "モデル名(型番)", kLabel, 10, 72, 51, 9},
    {IDC_MODEL_NUMBER, ControlClass::Edit, "", kOneLineEdit, 65, 70, 109, 12},
};

constexpr const char* kDialogFont = "ＭＳ Ｐゴシック";

constexpr DialogTemplate kTemplates[] = {
    {IDD_ABOUTBOX, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 235, 55,
     "Orvendaのﾊﾞｰｼﾞｮﾝ情報", kDialogFont, 9, kAboutControls, std::size(kAboutControls)},
    {IDD_METER_DIALOG,
     WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME,
     WS_EX_APPWINDOW, 291, 320, "Orvenda (サウンドカード品質測定)", kDialogFont, 9, kMeterControls,
     std::size(kMeterControls)},
    {IDD_MACHINE_INFO,
     WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_3DLOOK | DS_SYSMODAL | DS_SETFOREGROUND, 0, 181,
     115, "", kDialogFont, 11, kMachineInfoControls, std::size(kMachineInfoControls)},
};

}  // namespace

const DialogTemplate* FindDialogTemplate(UINT id) {
  for (const DialogTemplate& t : kTemplates) {
    if (t.id == id) return &t;
  }
  return nullptr;
}
