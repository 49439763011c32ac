// The interface behind the wave-audio calls, and its contract.
//
// Backends: AlsaWaveBackend (platform/sound/wave_alsa.h), the real one, and
// SimulatedSoundCard (platform/testing/wave_sim.h), for tests. The program installs
// ALSA at start; a test installs its own with ScopedWaveBackend.
//
// The split. A backend knows its devices and opens streams
// (platform/sound/wave_stream.h); a stream moves the sound of one open
// device in one direction. The wave calls (platform/sound/wave_api.cpp)
// do, once for every backend, what needs no device.
//
// CONTRACT of the wave calls (what a caller may count on, on every backend):
// - Device 0 is the default device; WAVE_MAPPER names it. GetNumDevs is 0
//   when no default device of that direction can be opened.
// - Open takes only CALLBACK_THREAD (else MMSYSERR_INVALFLAG) and a format
//   that passes CheckPcmFormat (platform/sound/wave_format.h); the device
//   then posts its messages to that thread's queue with PostThreadMessage,
//   the open notice first, wParam the device handle, lParam the WAVEHDR
//   address of a returned buffer. A device is opened once at a time: an
//   open while this backend has it open, or while another program holds
//   it exclusively, gives MMSYSERR_ALLOCATED. A failed open posts nothing.
// - The handles are the wave calls': a handle names one stream of the
//   backend installed when it was opened, until its close succeeds; on any
//   other backend, and after the close, it is MMSYSERR_INVALHANDLE.
// - Input: added buffers are filled in the order of adding; each full
//   buffer is returned (WHDR_DONE set, WHDR_INQUEUE cleared,
//   dwBytesRecorded set) as soon as it is full.
// - Output: written buffers play one after another, without gaps while there
//   is sound; each returns once the device has played it.
// - Reset returns every buffer still with the device at once, each by a
//   return message. Close gives WAVERR_STILLPLAYING while a buffer is with
//   the device, and the device stays open; after a reset it succeeds, and
//   the messages of the reset buffers are posted behind those posted before
//   it, so they reach the thread after the close has returned. The close
//   notice follows them.
// - GetStats reports, for an open device, the xruns counted since the open,
//   the granted period and ring, what stands behind it, the backend that
//   measured, and whether the device has failed. GetPosition reports where
//   the device is on its own clock (platform/sound/wave_position.h).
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
//   after the close notice.
// - A sound stack that stops answering (a frozen sound server) holds no
//   caller for longer than about a second: an open that gets no answer in
//   time fails with MMSYSERR_NODRIVER, and a close that gets none is given
//   up: the device is closed for the caller (its handle is no longer
//   valid) and whatever still runs for it finishes on its own, touching no
//   buffer of the caller's. A close that cannot reach the device at all
//   gives MMSYSERR_NODRIVER, keeps the handle, and holds on to the buffers
//   still queued: the caller must not free those.
//
// What the wave calls do for the backend: they map WAVE_MAPPER to 0, check
// the flags and the format, keep the handles (one table per installed
// backend) and "one open per direction per backend", post the open notice
// (after a successful open; when it cannot be posted they close the stream
// again and give MMSYSERR_INVALPARAM) and the close notice (after a
// successful Close of the stream), fill WAVEINCAPS/WAVEOUTCAPS from
// WaveDeviceCaps (the name cut at 31 characters), and check the pointers
// they are handed.
//
// What a backend must do: count and describe its devices, and open a
// stream that keeps the stream contract (platform/sound/wave_stream.h).
// A stream holds whatever it needs, shared: it may outlive the backend
// (streams still open when a backend is destroyed are destroyed after the
// backend's own members, and a stream given up on a frozen server ends
// later on its own).
//
// THREAD SAFETY: every call may come from any thread; calls on one device
// are serialised by its stream; a backend's members may be called from
// any thread, at once. A backend is destroyed only while no call on it
// runs.
#pragma once

#include <memory>

#include "platform/kernel/installed.h"
#include "platform/sound/wave_api.h"
#include "platform/sound/wave_stream.h"

class WaveBackend {
 public:
  // Streams still open from this backend are destroyed, which resets and
  // closes them without notices; their handles are no longer valid.
  virtual ~WaveBackend();

  // 0 when no device of that direction can be opened now; device 0 is the default one.
  virtual UINT GetNumDevs(WaveDirection direction) = 0;
  // MMSYSERR_BADDEVICEID for a device that is not there; MMSYSERR_NODRIVER
  // when the sound stack does not answer in time.
  virtual MMRESULT GetDevCaps(WaveDirection direction, UINT deviceId, WaveDeviceCaps* caps) = 0;
  // deviceId is never WAVE_MAPPER (the wave calls make it 0); `format` has passed
  // CheckPcmFormat; the stream posts through `target`. MMSYSERR_ALLOCATED for a
  // device that another program holds, MMSYSERR_BADDEVICEID for none,
  // WAVERR_BADFORMAT, MMSYSERR_NODRIVER (no answer within about a second, or any other failure).
  virtual MMRESULT Open(WaveDirection direction, UINT deviceId, const WAVEFORMATEX& format,
                        const WaveMessageTarget& target, std::unique_ptr<WaveStream>* stream) = 0;
};

// The installed backend (platform/kernel/installed.h). Until one is
// installed, a backend with no devices.
template <>
WaveBackend& InstalledDefault<WaveBackend>();
inline WaveBackend& CurrentWaveBackend() { return Installed<WaveBackend>::Current(); }
using ScopedWaveBackend = Installed<WaveBackend>::Scope;
