// Resource identifiers: dialog templates, controls, icons, strings and
// system-menu commands.
#pragma once

#include "platform/kernel/win_types.h"

// Template ids are the keys of FindDialogTemplate, icon ids those of FindIconResource and IDS_ ids
// those of FindStringResource. The tables are searched separately, so a number has to be unique
// only within its own kind.
inline constexpr UINT IDD_ABOUTBOX = 100;
inline constexpr UINT IDS_ABOUTBOX = 101;
inline constexpr UINT IDD_METER_DIALOG = 102;
// Used twice: as the main window's icon and as the picture in the about box.
inline constexpr UINT IDR_MAINFRAME = 128;
inline constexpr UINT IDI_CLASSICON = 130;
inline constexpr UINT IDD_MACHINE_INFO = 132;
inline constexpr UINT IDS_TIMINGDETAILS = 133;
inline constexpr UINT IDD_LATENCY = 140;
inline constexpr UINT IDS_LATENCY = 141;

// System-menu commands: the about box, the timing details window, the
// latency measurement.
inline constexpr UINT IDM_ABOUTBOX = 0x0010;
// Commands are multiples of 0x10 because WM_SYSCOMMAND reserves the low four bits of its
// parameter, and they stay below 0xF000, where the system's own SC_ commands begin.
inline constexpr UINT IDM_TIMINGDETAILS = 0x0020;
inline constexpr UINT IDM_LATENCY = 0x0030;

// Main window.
inline constexpr int IDC_PLAY_START = 3;
inline constexpr int IDC_REC_TOTAL = 1000;
inline constexpr int IDC_REC_COUNT = 1001;
inline constexpr int IDC_REC_AVERAGE = 1002;
inline constexpr int IDC_PLAY_TOTAL = 1003;
inline constexpr int IDC_PLAY_COUNT = 1004;
inline constexpr int IDC_PLAY_AVERAGE = 1005;
inline constexpr int IDC_REPORT = 1006;
inline constexpr int IDC_PROGRESS = 1007;
inline constexpr int IDC_REC_ERROR = 1008;
inline constexpr int IDC_PLAY_ERROR = 1009;
inline constexpr int IDC_VERDICT = 1010;
inline constexpr int IDC_EXPORT = 1011;
inline constexpr int IDC_HELP_PAGE = 1012;
// From here to 1015 the numbers are used again by the machine details dialog; WindowLink::Child
// searches one window's controls only, so they do not clash.
inline constexpr int IDC_REC_JITTER = 1013;
inline constexpr int IDC_PLAY_DEVICE = 1014;
inline constexpr int IDC_REC_DEVICE = 1015;

// Machine details dialog.
inline constexpr int IDC_MAKER = 1013;
inline constexpr int IDC_MODEL = 1014;
inline constexpr int IDC_MODEL_NUMBER = 1015;

// Latency measurement dialog.
inline constexpr int IDC_LATENCY_START = 1200;
inline constexpr int IDC_LATENCY_PROGRESS = 1201;
inline constexpr int IDC_LATENCY_PATH_MEAN = 1202;  // the sound path: mean, min, max, deviation
inline constexpr int IDC_LATENCY_PATH_MIN = 1203;
inline constexpr int IDC_LATENCY_PATH_MAX = 1204;
// Each row of four follows the column order of kFigureX.
inline constexpr int IDC_LATENCY_PATH_SD = 1205;
inline constexpr int IDC_LATENCY_TRIP_MEAN = 1206;  // the 20 ms buffers' round trip
inline constexpr int IDC_LATENCY_TRIP_MIN = 1207;
inline constexpr int IDC_LATENCY_TRIP_MAX = 1208;
inline constexpr int IDC_LATENCY_TRIP_SD = 1209;
inline constexpr int IDC_LATENCY_PROBES = 1210;
inline constexpr int IDC_LATENCY_DRIFT = 1211;
inline constexpr int IDC_LATENCY_VERDICT = 1212;
