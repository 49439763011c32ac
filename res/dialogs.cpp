// Dialog templates 100 (about box), 102 (main window), 132 (machine
// details) and 140 (latency measurement). Controls in template order, which is the tab order.
#include <iterator>

#include "platform/window/dialog_template.h"
#include "res/resource.h"

namespace {

// Style sets built up from one another, so a change here reaches every control below. Only the
// sets with WS_TABSTOP can be reached with the Tab key.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kButton = kChild | WS_TABSTOP | BS_PUSHBUTTON;
// The button that Enter presses; each template below has one, with the id IDOK or, in the latency
// dialog, IDC_LATENCY_START.
constexpr DWORD kDefButton = kChild | WS_TABSTOP | BS_DEFPUSHBUTTON;
constexpr DWORD kEdit = kChild | WS_TABSTOP | WS_BORDER | ES_LEFT;
// One-line fields scroll horizontally as the text grows.
constexpr DWORD kOneLineEdit = kEdit | ES_AUTOHSCROLL;
// Multi-line fields keep each line whole: no word wrap.
constexpr DWORD kMultiLineEdit = kEdit | ES_MULTILINE | ES_AUTOHSCROLL;
constexpr DWORD kLabel = kChild | SS_LEFT;

// The four numbers after the style are x, y, width and height: OK starts at 178 and is 50 wide, so
// it ends at 228, 7 short of the dialog's width of 235. The icon control names its picture in the
// field after them. SS_NOPREFIX shows an "&" in the version text as it is.
constexpr DialogControl kAboutControls[] = {
    {-1, ControlClass::Static, "", kChild | SS_ICON, 11, 17, 20, 20, IDR_MAINFRAME},
    {-1, ControlClass::Static, "Orvenda Version " ORVENDA_VERSION, kLabel | SS_NOPREFIX, 40, 10,
     119, 8},
    {-1, ControlClass::Static, "Copyright (C) 2026 Orvenda developers", kLabel, 40, 25, 119, 8},
    {IDOK, ControlClass::Button, "OK", kDefButton, 178, 7, 50, 14},
};

// Recording figures stand in the row at y 34 and playback figures in the row at y 95, each reading
// total ms ÷ count = average, then error in percent. The order is not the order on screen: the
// playback start button at y 71 comes after the report at y 123, so moving an entry changes the
// tab order even if its coordinates stay. A progress bar is an OleControl identified by the class
// id in the last field, with 0 in the icon field before it. Plain labels have the id -1, as no
// code needs to find them.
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

// The three edit ids have the same values as three controls of the main window, 1013 to 1015, so
// they must be looked up in this dialog and not by number alone. The two buttons come first in the
// tab order, ahead of the fields. The line feed in the thanks text is a fixed break between its
// two sentences.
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

// Four figures a row: mean, minimum, maximum, standard deviation.
constexpr short kFigureX[] = {112, 150, 188, 226};
// Result boxes: the user can select and copy a figure but not type one, and right alignment lines
// the digits up. Columns start 38 apart and boxes are 35 wide, which leaves gaps of 3; the last
// ends at 226 + 35 = 261, the same right edge as the verdict box (7 + 254) and the close button
// (201 + 60).
constexpr DWORD kFigure = kOneLineEdit | ES_READONLY | ES_RIGHT;

// Each table row has a label 3 lower than its boxes, for instance 82 against 79, so that the text
// sits level with the figures. The last row reuses the grid for two single values: the probe count
// goes under the mean column, and the drift under the deviation column. The drift label spans the
// two columns between, from 150 to 223, and is right-aligned to end 3 before its box at 226.
// Moving a column in kFigureX moves its heading and boxes together, but the drift label's width
// must then be adjusted by hand.
constexpr DialogControl kLatencyControls[] = {
    {-1, ControlClass::Static,
     "出力した音が入力に戻るまでの時間を測ります。スピーカーの音量を上げてマイクを有効にするか、"
     "出力と入力をループケーブルでつないでから、[測定開始] を押してください。"
     "約 12 秒のあいだ、短い音が 10 回鳴ります。",
     kLabel, 7, 7, 254, 34},
    {IDC_LATENCY_START, ControlClass::Button, "測定開始", kDefButton, 7, 46, 60, 14},
    {IDC_LATENCY_PROGRESS, ControlClass::OleControl, "", kChild, 74, 47, 187, 12, 0,
     &CLSID_ProgressBar},
    {-1, ControlClass::Static, "平均 (ms)", kChild | SS_CENTER, kFigureX[0], 68, 35, 8},
    {-1, ControlClass::Static, "最小", kChild | SS_CENTER, kFigureX[1], 68, 35, 8},
    {-1, ControlClass::Static, "最大", kChild | SS_CENTER, kFigureX[2], 68, 35, 8},
    {-1, ControlClass::Static, "標準偏差", kChild | SS_CENTER, kFigureX[3], 68, 35, 8},
    {-1, ControlClass::Static, "音の往復遅延", kLabel, 7, 82, 103, 8},
    {IDC_LATENCY_PATH_MEAN, ControlClass::Edit, "", kFigure, kFigureX[0], 79, 35, 13},
    {IDC_LATENCY_PATH_MIN, ControlClass::Edit, "", kFigure, kFigureX[1], 79, 35, 13},
    {IDC_LATENCY_PATH_MAX, ControlClass::Edit, "", kFigure, kFigureX[2], 79, 35, 13},
    {IDC_LATENCY_PATH_SD, ControlClass::Edit, "", kFigure, kFigureX[3], 79, 35, 13},
    {-1, ControlClass::Static, "20 ms バッファでの往復遅延", kLabel, 7, 99, 103, 8},
    {IDC_LATENCY_TRIP_MEAN, ControlClass::Edit, "", kFigure, kFigureX[0], 96, 35, 13},
    {IDC_LATENCY_TRIP_MIN, ControlClass::Edit, "", kFigure, kFigureX[1], 96, 35, 13},
    {IDC_LATENCY_TRIP_MAX, ControlClass::Edit, "", kFigure, kFigureX[2], 96, 35, 13},
    {IDC_LATENCY_TRIP_SD, ControlClass::Edit, "", kFigure, kFigureX[3], 96, 35, 13},
    {-1, ControlClass::Static, "使ったプローブ", kLabel, 7, 116, 103, 8},
    {IDC_LATENCY_PROBES, ControlClass::Edit, "", kFigure, kFigureX[0], 113, 35, 13},
    {-1, ControlClass::Static, "ドリフト (ppm)", kChild | SS_RIGHT, kFigureX[1], 116, 73, 8},
    {IDC_LATENCY_DRIFT, ControlClass::Edit, "", kFigure, kFigureX[3], 113, 35, 13},
    {IDC_LATENCY_VERDICT, ControlClass::Edit, "", kMultiLineEdit | ES_READONLY | ES_WANTRETURN, 7,
     133, 254, 36},
    {IDCANCEL, ControlClass::Button, "閉じる", kButton, 201, 175, 60, 14},
};

// Shared by all the templates; the full-width letters and the space are part of the name.
constexpr const char* kDialogFont = "ＭＳ Ｐゴシック";

// Fields are id, style, extended style, width, height, title, font, font size, controls and their
// count. std::size keeps the count right when a control is added. The main window alone has
// WS_MINIMIZEBOX, which gives a link of that style the long system menu; the machine details
// dialog has no WS_SYSMENU and so gets none.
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
    {IDD_LATENCY, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 268, 196, "往復遅延の測定",
     kDialogFont, 9, kLatencyControls, std::size(kLatencyControls)},
};

}  // namespace

// The result points into the constant table: it stays valid for the whole run and must not be
// freed. An unknown id gives null.
const DialogTemplate* FindDialogTemplate(UINT id) {
  for (const DialogTemplate& t : kTemplates) {
    if (t.id == id) return &t;
  }
  return nullptr;
}
