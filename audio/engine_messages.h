// The program's own window and thread messages between the engines and the
// main window. The numbers are fixed; 2030 (WM_USER + 1006) is unused.
#pragma once

#include "platform/kernel/win_types.h"

// Thread messages to the capture thread (wParam 0). UWM_REC_CLOSE's lParam
// is 0, or an event that the thread signals once the device is closed.
inline constexpr UINT UWM_REC_QUIT = WM_USER + 1000;   // 2024: leave the loop
inline constexpr UINT UWM_REC_CLOSE = WM_USER + 1001;  // 2025: close the input device

// Window messages to the main window.
inline constexpr UINT UWM_RECORD_DONE = WM_USER + 1002;  // 2026: capture finished (0, 0)
inline constexpr UINT UWM_PLAY_DONE = WM_USER + 1003;    // 2027: playback finished (0, -)

// Thread messages to the player thread (wParam 0, lParam 0).
inline constexpr UINT UWM_PLAY_CLOSE = WM_USER + 1004;  // 2028: close the output device
inline constexpr UINT UWM_PLAY_QUIT = WM_USER + 1005;   // 2029: leave the loop

// Window messages to the main window.
inline constexpr UINT UWM_PROGRESS =
    WM_USER + 1007;                                // 2031: stamps so far (1..1001) / 0 or in flight
inline constexpr UINT UWM_TRACE = WM_USER + 1008;  // 2032: diagnostic line, code / value

static_assert(UWM_REC_QUIT == 2024 && UWM_REC_CLOSE == 2025 && UWM_RECORD_DONE == 2026 &&
              UWM_PLAY_DONE == 2027 && UWM_PLAY_CLOSE == 2028 && UWM_PLAY_QUIT == 2029 &&
              UWM_PROGRESS == 2031 && UWM_TRACE == 2032);

// Thread message to the player thread, from a window that goes away during
// playback: end without telling the window, close the output device and
// leave the loop once the device has returned every buffer (wParam 0,
// lParam 0).
inline constexpr UINT UWM_PLAY_STOP = WM_USER + 1010;  // 2034

// Window message to the main window: the device of a running measurement
// stopped working, and the engine has ended that measurement and closed the
// device. wParam 0 from the capture engine, 1 from the player; lParam 0.
// The window posts it to itself, with lParam kFailedQuiet, when a running
// measurement's device has sent nothing for kDeviceQuietMs, or kFailedSilent
// when it has sent nothing at all since the measurement started.
inline constexpr UINT UWM_DEVICE_FAILED = WM_USER + 1011;  // 2035
inline constexpr WPARAM kFailedRecording = 0;
inline constexpr WPARAM kFailedPlayback = 1;
inline constexpr LPARAM kFailedQuiet = 1;
inline constexpr LPARAM kFailedSilent = 2;

// How long the window waits for an engine that is to stop, in milliseconds
// of real time. The engines' device calls answer within a bounded time
// whatever the sound server does; an engine that still has not stopped by
// then is given up (see StopCapture, CWavePlayer::Stop).
inline constexpr DWORD kEngineStopWaitMs = 2000;
