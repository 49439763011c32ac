// AlsaStream: one open ALSA PCM in one direction, with the thread that
// moves its sound between the device and the caller's wave buffers.
//
// The PCM is non-blocking; every call on it goes through an AlsaWrapper
// (platform/alsa_wrapper.h). The stream's thread waits in ppoll() on the
// PCM's descriptors and a wake-up descriptor; only that thread calls the PCM
// between the open and the close.
//
// Completions follow the device's own pointer, never an estimate:
// - Input reads whole periods as the device completes them, so a buffer is
//   returned at the period boundary that fills it.
// - Output copies whole periods into the device's ring as it has room, and
//   returns a buffer once the device's pointer (frames written less the
//   frames still in the ring) has passed its last frame. While frames wait to
//   be copied the thread wakes with the device's periods; when all are in the
//   ring it asks the device to wake it when the pointer reaches the front
//   buffer's end (avail_min). A sound server's plugin, or a device that
//   wakes it before that, is looked at every millisecond near the end
//   instead, never slept past.
// The thread asks for real-time scheduling unless its PCM is a sound
// server's plugin (platform/sound/realtime.h).
// - A pointer that stands still for half a second while it should move is
//   counted as a stall; the thread keeps looking.
// Overruns and underruns are recovered (snd_pcm_prepare) and counted when
// sound was lost: an input overrun, an output underrun with frames still to
// play, or an output that ran dry and was then given more. Any other error
// marks the device failed: it returns nothing more and refuses buffers,
// while reset and close still work.
//
// THREAD SAFETY: every member may be called from any thread. One mutex per
// stream guards the queue, the buffers' data while the device has them, the
// counters and the posting of return messages; it is never held across
// poll(). Close joins the stream's thread, which never waits for the caller.
//
// A sound server that stops answering holds the PCM's calls without a
// limit. No caller waits for the stream more than about half a second:
// a caller that cannot get the lock in that time finds the stream lost
// (MMSYSERR_NODRIVER from then on, the buffers queued kept), and a close
// whose thread does not end in that time leaves it to end on its own. The
// thread shares the stream's state and closes the PCM itself.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/sound/wave_api.h"
#include "platform/sound/wave_observer.h"
#include "platform/sound/wave_stats.h"

class AlsaWrapper;

class AlsaStream {
 public:
  struct Setup {
    std::string pcmName;
    bool input = true;
    WAVEFORMATEX format;
    DWORD threadId = 0;  // receives the return messages
    WPARAM handle = 0;   // the device handle they carry
    // Shared: a stream left to end on its own may outlive its backend.
    std::shared_ptr<const std::atomic<WaveObserver*>> observer;
    AlsaWrapper* alsa = nullptr;  // null: the real alsa-lib
  };

  // Opens the PCM in the format and starts the stream's thread. Results:
  // MMSYSERR_ALLOCATED (busy), MMSYSERR_BADDEVICEID (no such device),
  // WAVERR_BADFORMAT, MMSYSERR_NODRIVER (any other failure).
  static MMRESULT Open(const Setup& setup, std::unique_ptr<AlsaStream>* stream);
  // Can a PCM of that name and direction be opened now? Busy counts as yes
  // unless `busyExists` is false.
  static bool Exists(const std::string& pcmName, bool input, AlsaWrapper* alsa = nullptr,
                     bool busyExists = true);

  ~AlsaStream();
  AlsaStream(const AlsaStream&) = delete;
  AlsaStream& operator=(const AlsaStream&) = delete;

  // Prepare or unprepare under the stream's lock: the stream's thread may be
  // returning that very header.
  MMRESULT Prepare(WAVEHDR* header, UINT size, bool prepare);
  MMRESULT Queue(WAVEHDR* header, UINT size);  // add or write
  MMRESULT Start();                            // input only
  MMRESULT Reset();
  // WAVERR_STILLPLAYING while buffers are queued; otherwise stops the
  // thread and closes the PCM (or leaves them to end on their own, above).
  // MMSYSERR_NODRIVER for a lost stream. Posts nothing: the caller posts
  // the notice.
  MMRESULT Close();

  // What the stream has counted so far, and whether it has failed.
  WaveDeviceStats Stats() const;

 private:
  struct Impl;
  explicit AlsaStream(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> m_impl;  // shared with the stream's thread
};
