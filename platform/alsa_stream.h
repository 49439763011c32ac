// AlsaStream: one open ALSA PCM in one direction, with the thread that
// moves its sound between the device and the caller's wave buffers.
//
// The PCM is non-blocking. The stream's thread waits in poll() on the PCM's
// descriptors and a wake-up descriptor; only that thread calls the PCM
// between the open and the close. Input: the head buffer is filled as
// periods arrive, and returned when full; with no buffer queued the sound is
// read and dropped. Output: buffers are copied into the device's ring as it
// has room and returned when the device has played their last frame
// (frames written minus snd_pcm_delay), so the returns follow the card's
// clock. Overruns and underruns are recovered (snd_pcm_prepare); any other
// error marks the device failed: it returns nothing more and refuses
// buffers, while reset and close still work.
//
// THREAD SAFETY: every member may be called from any thread. One mutex per
// stream guards the queue, the buffers' data while the device has them and
// the posting of return messages; it is never held across poll(). Close
// joins the stream's thread, which never waits for the caller.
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

#include "platform/wave_api.h"
#include "platform/wave_observer.h"
#include "platform/wave_stats.h"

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
  };

  // Opens the PCM in the format and starts the stream's thread. Results:
  // MMSYSERR_ALLOCATED (busy), MMSYSERR_BADDEVICEID (no such device),
  // WAVERR_BADFORMAT, MMSYSERR_NODRIVER (any other failure).
  static MMRESULT Open(const Setup& setup, std::unique_ptr<AlsaStream>* stream);
  // Can a PCM of that name and direction be opened now? Busy counts as yes.
  static bool Exists(const std::string& pcmName, bool input);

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

  // What the stream has counted so far.
  unsigned Xruns() const;
  bool Failed() const;
  WaveDeviceStats Stats() const;

 private:
  struct Impl;
  explicit AlsaStream(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> m_impl;  // shared with the stream's thread
};
