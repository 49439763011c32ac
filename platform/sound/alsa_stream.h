// AlsaStream: one open ALSA PCM in one direction, with the thread that
// moves its sound between the device and the caller's wave buffers; the
// ALSA backend's WaveStream (platform/sound/wave_stream.h has its contract).
//
// The PCM is non-blocking; every call on it goes through an AlsaWrapper
// (platform/sound/alsa_wrapper.h). The stream's thread waits in ppoll() on the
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
// Position is the device's pointer as the stream's thread last saw it
// move (input: the frames read; output: the frames the pointer has passed,
// on a sound server's plugin frames written less the plugin's delay), and
// the moment that thread woke for that look: the true moment lies before
// it by the thread's wake-up from the device's period, tens of
// microseconds on a device that wakes it at its period boundary. It takes
// no call of the PCM's of its own.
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

#include "platform/sound/wave_observer.h"
#include "platform/sound/wave_stream.h"

class AlsaWrapper;

class AlsaStream final : public WaveStream {
 public:
  struct Setup {
    std::string pcmName;
    WAVEFORMATEX format;
    WaveMessageTarget target;  // the direction, and where the returns go
    // Shared: a stream left to end on its own may outlive its backend.
    std::shared_ptr<const std::atomic<WaveObserver*>> observer;
    // Held as long as the PCM may be open, so that the backend knows the
    // device is open without opening it again.
    std::shared_ptr<const void> presence;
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

  // Still open: reset and closed, without notices.
  ~AlsaStream() override;
  AlsaStream(const AlsaStream&) = delete;
  AlsaStream& operator=(const AlsaStream&) = delete;

  MMRESULT Prepare(WAVEHDR* header, UINT size) override;
  MMRESULT Unprepare(WAVEHDR* header, UINT size) override;
  MMRESULT Queue(WAVEHDR* header, UINT size) override;
  MMRESULT Start() override;  // input only
  MMRESULT Reset() override;
  // WAVERR_STILLPLAYING while buffers are queued; otherwise stops the
  // thread and closes the PCM (or leaves them to end on their own, above).
  // MMSYSERR_NODRIVER for a lost stream.
  MMRESULT Close() override;
  WaveDeviceStats Stats() const override;  // backend "alsa"
  bool Position(WavePosition* position) const override;

 private:
  struct Impl;
  explicit AlsaStream(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> m_impl;  // shared with the stream's thread
};
