// The interface behind the wave-audio calls, and its contract.
//
// Backends: AlsaWaveBackend (platform/sound/wave_alsa.h), the real one, and
// SimulatedSoundCard (platform/testing/wave_sim.h), for tests. The program installs
// ALSA at start; a test installs its own with ScopedWaveBackend.
//
// CONTRACT (what a caller may count on, from every backend):
// - Device 0 is the default device. GetNumDevs is 0 when no default device
//   of that direction can be opened.
// - Open takes only CALLBACK_THREAD; the device then posts its messages to
//   that thread's queue with PostThreadMessage, the open notice first,
//   wParam the device handle, lParam the WAVEHDR address of a returned
//   buffer. A device is opened once at a time: an open while this backend
//   has it open, or while another program holds it exclusively, gives
//   MMSYSERR_ALLOCATED. A failed open posts nothing.
// - Input: added buffers are filled in the order of adding; each full
//   buffer is returned (WHDR_DONE set, WHDR_INQUEUE cleared,
//   dwBytesRecorded set) as soon as it is full.
// - Output: written buffers play one after another, without gaps while there
//   is sound; each returns once the device has played it.
// - Reset returns every buffer still with the device at once, each by a
//   return message. Close gives WAVERR_STILLPLAYING while a buffer is with
//   the device, and the device stays open; after a reset it succeeds, and
//   the messages of the reset buffers are posted behind those posted before
//   it, so they reach the thread after the close has returned.
// - GetStats reports, for an open device, the xruns counted since the open,
//   the granted period and ring, and whether the device has failed.
// - Prepare sets WHDR_PREPARED; unprepare clears it (WAVERR_STILLPLAYING
//   while the buffer is queued). Add/write of an unprepared buffer gives
//   WAVERR_UNPREPARED.
// - Input starts with waveInStart; a reset stops it (a later start
//   resumes). A buffer cut short by a reset comes back with what it holds.
// - No call blocks its caller on the device for more than a few
//   milliseconds; a call may be made from the thread that receives the
//   device's messages, while it handles one. A device that fails mid-run
//   stops returning buffers and refuses new ones (MMSYSERR_NODRIVER);
//   reset and close still work at once.
// - A device that fails posts one MM_WIM_FAILED or MM_WOM_FAILED (wParam
//   the handle, lParam MMSYSERR_NODRIVER), behind every return posted
//   before the failure; GetStats then reports it failed. Nothing is posted
//   after the close.
// - A sound stack that stops answering (a frozen sound server) holds no
//   caller for longer than about a second: an open that gets no answer in
//   time fails with MMSYSERR_NODRIVER, and a close that gets none is given
//   up: the device is closed for the caller (its handle is no longer
//   valid) and whatever still runs for it finishes on its own, touching no
//   buffer of the caller's. A close that cannot reach the device at all
//   gives MMSYSERR_NODRIVER, keeps the handle, and holds on to the buffers
//   still queued: the caller must not free those.
//
// THREAD SAFETY: every call may come from any thread; calls on one device
// are serialised by the backend.
#pragma once

#include "platform/kernel/installed.h"
#include "platform/sound/wave_api.h"
#include "platform/sound/wave_stats.h"

class WaveBackend {
 public:
  virtual ~WaveBackend() = default;

  virtual UINT InGetNumDevs() = 0;
  virtual MMRESULT InGetDevCaps(UINT_PTR deviceId, WAVEINCAPS* caps, UINT size) = 0;
  virtual MMRESULT InOpen(HWAVEIN* device, UINT deviceId, const WAVEFORMATEX* format,
                          DWORD_PTR callback, DWORD_PTR instance, DWORD flags) = 0;
  virtual MMRESULT InPrepareHeader(HWAVEIN device, WAVEHDR* header, UINT size) = 0;
  virtual MMRESULT InUnprepareHeader(HWAVEIN device, WAVEHDR* header, UINT size) = 0;
  virtual MMRESULT InAddBuffer(HWAVEIN device, WAVEHDR* header, UINT size) = 0;
  virtual MMRESULT InStart(HWAVEIN device) = 0;
  virtual MMRESULT InReset(HWAVEIN device) = 0;
  virtual MMRESULT InClose(HWAVEIN device) = 0;

  virtual UINT OutGetNumDevs() = 0;
  virtual MMRESULT OutGetDevCaps(UINT_PTR deviceId, WAVEOUTCAPS* caps, UINT size) = 0;
  virtual MMRESULT OutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format,
                           DWORD_PTR callback, DWORD_PTR instance, DWORD flags) = 0;
  virtual MMRESULT OutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size) = 0;
  virtual MMRESULT OutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size) = 0;
  virtual MMRESULT OutWrite(HWAVEOUT device, WAVEHDR* header, UINT size) = 0;
  virtual MMRESULT OutReset(HWAVEOUT device) = 0;
  virtual MMRESULT OutClose(HWAVEOUT device) = 0;

  // The open device's figures (platform/wave_stats.h); MMSYSERR_INVALHANDLE
  // for a handle that is not open. A backend that counts nothing reports
  // zeros.
  virtual MMRESULT InGetStats(HWAVEIN device, WaveDeviceStats* stats) = 0;
  virtual MMRESULT OutGetStats(HWAVEOUT device, WaveDeviceStats* stats) = 0;
};

// The installed backend (platform/kernel/installed.h). Until one is
// installed, a backend with no devices.
template <>
WaveBackend& InstalledDefault<WaveBackend>();
inline WaveBackend& CurrentWaveBackend() { return Installed<WaveBackend>::Current(); }
using ScopedWaveBackend = Installed<WaveBackend>::Scope;
