// WaveStream: one open wave device of one direction, as a backend gives it
// to the wave calls. The wave calls (platform/sound/wave_api.cpp) own the
// handles, the In/Out names, the open and close notices and the checks
// that need no device (flags, format, device id); a backend opens streams
// and a stream moves sound. Four backends are then four stream classes,
// each in a file of its own, not four copies of the call list.
//
// CONTRACT of a stream (the wave calls' contract, platform/sound/wave_backend.h,
// is built on it):
// - The stream posts its returns and its failure notice through the
//   WaveMessageTarget it was opened with, never anything else: the open and
//   close notices are the wave calls'.
// - Input: queued buffers are filled in the order of queueing, after
//   Start; each full buffer is returned as soon as it is full, by the
//   device's own clock. A buffer cut short by a reset comes back with what
//   it holds.
// - Output: queued buffers play one after another, without gaps while there
//   is sound; each is returned once the device has played its last frame,
//   by the device's (or the sound server's) own timing report, never by an
//   estimate that converges over the run.
// - Reset returns every buffer still with the device at once, in order,
//   each through the target; Close gives WAVERR_STILLPLAYING while a buffer
//   is with the device, and succeeds after a reset.
// - No call holds its caller on the device for more than a few
//   milliseconds (about half a second when the device has stopped
//   answering, after which the stream is given up: MMSYSERR_NODRIVER, the
//   buffers it holds kept). A call may come from the thread that receives
//   the stream's messages, while it handles one.
// - A stream that fails mid-run posts one failure notice behind every
//   return posted before it, returns nothing more and refuses buffers
//   (MMSYSERR_NODRIVER); Reset and Close still work at once.
// - Destroying a stream that is still open resets and closes it without
//   notices; after a successful Close the stream posts nothing more, and a
//   late call (from a thread that found the stream just before the close)
//   gives MMSYSERR_INVALHANDLE.
// - Stats names the backend that measured (WaveDeviceStats::backend).
//   Position is false until sound has moved (input started, output
//   written); each stream's header says how close its `at` lies to the
//   true moment.
// - A stream holds, shared, whatever it needs: it may outlive its backend.
//
// THREAD SAFETY: every member may be called from any thread; the stream
// serialises them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/sound/wave_api.h"
#include "platform/sound/wave_position.h"
#include "platform/sound/wave_stats.h"

enum class WaveDirection { kIn, kOut };
// 0 for input, 1 for output: the index of a direction's entry in an array.
constexpr std::size_t DirectionIndex(WaveDirection direction) {
  return direction == WaveDirection::kIn ? 0 : 1;
}

// Where one open stream's messages go: the thread named at the open, with
// the handle its caller knows the device by. Made by the wave calls; a
// stream only uses it. Cheap to copy.
class WaveMessageTarget {
 public:
  WaveMessageTarget() = default;
  WaveMessageTarget(WaveDirection direction, DWORD threadId, WPARAM handle)
      : m_direction(direction), m_threadId(threadId), m_handle(handle) {}

  WaveDirection direction() const { return m_direction; }
  DWORD threadId() const { return m_threadId; }
  WPARAM handle() const { return m_handle; }

  // The buffer is the caller's again (filled, played, or returned by a
  // reset): its flags say done and not queued, an input buffer's
  // dwBytesRecorded is `bytesRecorded`, and MM_WIM_DATA or MM_WOM_DONE is
  // posted. False when the message could not be posted.
  bool Returned(WAVEHDR* header, DWORD bytesRecorded = 0) const;
  // The device stopped working mid-run: MM_WIM_FAILED or MM_WOM_FAILED,
  // lParam `error`.
  bool Failed(MMRESULT error = MMSYSERR_NODRIVER) const;

 private:
  WaveDirection m_direction = WaveDirection::kIn;
  DWORD m_threadId = 0;
  WPARAM m_handle = 0;
};

class WaveStream {
 public:
  virtual ~WaveStream() = default;

  // WHDR_PREPARED set or cleared, under the stream's lock (its thread may
  // be returning that very header); platform/sound/wave_header.h has the
  // rules.
  virtual MMRESULT Prepare(WAVEHDR* header, UINT size) = 0;
  virtual MMRESULT Unprepare(WAVEHDR* header, UINT size) = 0;
  // waveInAddBuffer, waveOutWrite.
  virtual MMRESULT Queue(WAVEHDR* header, UINT size) = 0;
  // Input: capture begins (a later Start after a Reset resumes). Output:
  // MMSYSERR_NOTSUPPORTED.
  virtual MMRESULT Start() = 0;
  virtual MMRESULT Reset() = 0;
  // MMSYSERR_NOERROR: the device is closed, or left to end on its own
  // without touching a buffer of the caller's. WAVERR_STILLPLAYING while a
  // buffer is queued; MMSYSERR_NODRIVER when the device cannot be reached
  // (the stream keeps the buffers it holds).
  virtual MMRESULT Close() = 0;
  // What the stream has counted since the open (platform/sound/wave_stats.h).
  virtual WaveDeviceStats Stats() const = 0;
  // The device's latest position on its own clock; false until it has one.
  virtual bool Position(WavePosition* position) const = 0;
};

// What the capability calls report of one device.
struct WaveDeviceCaps {
  std::string name;  // UTF-8; the wave calls cut it to 31 characters
  MMVERSION version = 0;
  WORD mid = 0;
  WORD pid = 0;
  WORD channels = 1;
  DWORD formats = 0;
};
