// Wave-audio devices: the calls, types and constants the program uses.
//
// Every call goes to the installed WaveBackend (platform/sound/wave_backend.h):
// ALSA in the program, a simulated sound card in tests. The calls keep the
// handles and the checks that need no device, and hand the rest to the
// open device's stream. What a caller may count on is written there.
#pragma once

#include "platform/kernel/win_types.h"

struct HWAVEIN__;
using HWAVEIN = HWAVEIN__*;
struct HWAVEOUT__;
using HWAVEOUT = HWAVEOUT__*;
using MMVERSION = UINT;

inline constexpr UINT WAVE_MAPPER = static_cast<UINT>(-1);
inline constexpr DWORD CALLBACK_THREAD = 0x00020000;
inline constexpr WORD WAVE_FORMAT_PCM = 1;

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_NOTENABLED = 3;
inline constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT WAVERR_BADFORMAT = 32;
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;

inline constexpr DWORD WHDR_DONE = 0x00000001;
inline constexpr DWORD WHDR_PREPARED = 0x00000002;
inline constexpr DWORD WHDR_BEGINLOOP = 0x00000004;
inline constexpr DWORD WHDR_ENDLOOP = 0x00000008;
inline constexpr DWORD WHDR_INQUEUE = 0x00000010;

// Device messages, posted to the thread named at the open.
inline constexpr UINT MM_WOM_OPEN = 955;
inline constexpr UINT MM_WOM_CLOSE = 956;
inline constexpr UINT MM_WOM_DONE = 957;
inline constexpr UINT MM_WIM_OPEN = 958;
inline constexpr UINT MM_WIM_CLOSE = 959;
inline constexpr UINT MM_WIM_DATA = 960;
// The layer's own notice, beside the six above: the device stopped working
// in the middle of a run (platform/sound/wave_backend.h). wParam the device
// handle, lParam the error that ended it.
inline constexpr UINT MM_WOM_FAILED = 0x3EE;  // 1006
inline constexpr UINT MM_WIM_FAILED = 0x3EF;  // 1007

// A device name holds up to MAXPNAMELEN - 1 characters; in UTF-8 each
// takes up to four bytes.
inline constexpr int MAXPNAMELEN = 32;
inline constexpr int MAXPNAMEBYTES = (MAXPNAMELEN - 1) * 4 + 1;

struct WAVEHDR {
  LPSTR lpData = nullptr;
  DWORD dwBufferLength = 0;
  DWORD dwBytesRecorded = 0;
  DWORD_PTR dwUser = 0;
  DWORD dwFlags = 0;
  DWORD dwLoops = 0;
  WAVEHDR* lpNext = nullptr;
  DWORD_PTR reserved = 0;
};
using LPWAVEHDR = WAVEHDR*;

struct WAVEFORMATEX {
  WORD wFormatTag = 0;
  WORD nChannels = 0;
  DWORD nSamplesPerSec = 0;
  DWORD nAvgBytesPerSec = 0;
  WORD nBlockAlign = 0;
  WORD wBitsPerSample = 0;
  WORD cbSize = 0;
};

// szPname is UTF-8, zero-terminated, at most 31 characters, cut at a
// character boundary.
struct WAVEINCAPS {
  WORD wMid = 0;
  WORD wPid = 0;
  MMVERSION vDriverVersion = 0;
  char szPname[MAXPNAMEBYTES] = {};
  DWORD dwFormats = 0;
  WORD wChannels = 0;
  WORD wReserved1 = 0;
};

struct WAVEOUTCAPS {
  WORD wMid = 0;
  WORD wPid = 0;
  MMVERSION vDriverVersion = 0;
  char szPname[MAXPNAMEBYTES] = {};
  DWORD dwFormats = 0;
  WORD wChannels = 0;
  WORD wReserved1 = 0;
  DWORD dwSupport = 0;
};

UINT waveInGetNumDevs();
MMRESULT waveInGetDevCaps(UINT_PTR deviceId, WAVEINCAPS* caps, UINT size);
MMRESULT waveInOpen(HWAVEIN* device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                    DWORD_PTR instance, DWORD flags);
MMRESULT waveInPrepareHeader(HWAVEIN device, WAVEHDR* header, UINT size);
MMRESULT waveInUnprepareHeader(HWAVEIN device, WAVEHDR* header, UINT size);
MMRESULT waveInAddBuffer(HWAVEIN device, WAVEHDR* header, UINT size);
MMRESULT waveInStart(HWAVEIN device);
MMRESULT waveInReset(HWAVEIN device);
MMRESULT waveInClose(HWAVEIN device);

UINT waveOutGetNumDevs();
MMRESULT waveOutGetDevCaps(UINT_PTR deviceId, WAVEOUTCAPS* caps, UINT size);
MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format,
                     DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size);
MMRESULT waveOutReset(HWAVEOUT device);
MMRESULT waveOutClose(HWAVEOUT device);
