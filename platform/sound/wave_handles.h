// WaveHandles: the streams open through the wave calls, by handle, one
// table per backend. The wave calls (platform/sound/wave_api.cpp) are its
// only users; it owns every open stream, posts the open and close notices,
// and keeps one open per direction per backend.
//
// Handles are unique in the process, never reused, and name a stream only
// on the backend it was opened on, until its close succeeds.
//
// THREAD SAFETY: every member may be called from any thread. One mutex
// guards the tables, held only to look up or change an entry, never
// across a call of a backend or a stream. An open and a close of one
// direction of one backend are serialised by that direction's own mutex,
// held through the backend's Open or the stream's Close (so that the open
// and close notices keep their order); calls on an open stream take no
// lock of the table's beyond the look-up.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/sound/wave_backend.h"

class WaveHandles {
 public:
  // The one table of the process (it lives as long as the process: a
  // backend destroyed at the exit still finds it).
  static WaveHandles& Table();

  // Opens a stream on `backend`, which posts to `threadId`, and gives it a
  // new handle. MMSYSERR_ALLOCATED while that direction is open on the
  // backend; the backend's result when its open fails; MMSYSERR_INVALPARAM
  // (the stream closed again) when the open notice cannot be posted.
  MMRESULT Open(WaveBackend& backend, WaveDirection direction, UINT deviceId,
                const WAVEFORMATEX& format, DWORD threadId, std::uintptr_t* handle);
  // The open stream of that handle, or null. The caller may call it after
  // a close on another thread has taken it out of the table: the stream
  // answers such a late call itself (it is closed).
  std::shared_ptr<WaveStream> Find(const WaveBackend& backend, WaveDirection direction,
                                   std::uintptr_t handle);
  // The stream's Close; when it succeeds the handle is gone and the close
  // notice is posted. MMSYSERR_INVALHANDLE for a handle not open there.
  MMRESULT Close(const WaveBackend& backend, WaveDirection direction, std::uintptr_t handle);
  // The backend goes: its streams still open are destroyed (reset and
  // closed without notices).
  void Forget(const WaveBackend& backend);

 private:
  struct Impl;
  WaveHandles();
  std::unique_ptr<Impl> m_impl;
};
