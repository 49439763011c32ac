// PulseStream: one stream of one direction on a PulseAudio server (or
// PipeWire's PulseAudio server), through libpulse's asynchronous API.
//
// Each stream has its own connection on its own pa_threaded_mainloop: a
// lost or frozen server, a failure or a close then touches that stream
// alone, the two directions share no state, and the program opens one
// direction at a time anyway. The mainloop's thread asks for real-time
// scheduling at the device threads' priority (platform/sound/realtime.h):
// libpulse's loop waits only in ppoll(), and its callbacks, ours, never
// wait.
//
// The stream asks for the format it is given and lets the server resample.
// Playback: ADJUST_LATENCY with a target of 120 ms and requests of 40 ms, so
// that the sink renders 20 ms ahead and playback starts (and restarts after
// running dry) once 60 ms are written: a lead of 40 ms over the sink, which
// the player's pace then widens. A stream still short of that 60 ms after
// 60 ms is started anyway, so that any sound plays. Capture: ADJUST_LATENCY
// with 10 ms fragments, so that the source (on a monitor, its sink) delivers
// every 10 ms however the server set itself up; the stream starts corked
// and Start uncorks it. Everything queued for playback is written to the
// server at once.
//
// Completions come from the server's own clock (platform/sound/pulse_timing.h),
// never from libpulse's smoothed estimate:
// - Playback: the stream asks for the server's timing report a few
//   milliseconds before the front buffer's end is due, and a buffer is
//   returned at the moment its last frame passes the sink's converter by
//   the latest report: a timerfd that the mainloop watches (its own timers
//   wake it only to the millisecond), moved by every report that moves the
//   moment. A report says the moment once the sink has taken the frame into
//   its mix, or while the stream plays and the report is at most 100 ms
//   old; a stream that does not play (not started, run dry, a frozen
//   server) returns nothing until a report says where it is. The frames
//   taken before the stream ran dry keep the moments of the last report
//   made while it played (after it, the sink's latency counts the silence
//   behind them).
// - Capture: a buffer is returned when the data that holds its last frame
//   has been delivered to the client (the read callback).
// - Position: the frame at the converter by the latest report, carried on
//   to now at the stream's rate while it records, or while the sink plays
//   what it has taken; `at` lies within the server's own accuracy of the
//   truth: its stamp is taken a few tens of microseconds after its snapshot
//   of the stream (and a monitor source's converter is its tap on its
//   sink's mix, platform/sound/pulse_timing.h).
// Lost sound is counted from the server's word: a playback underflow that
// the server reports while sound was on its way, or one followed by more
// sound (the stream ran dry mid-run; running dry at the end is no loss); a
// hole in the recorded data, and capture that ran on with no buffer queued
// and then was given one. A pointer that does not move for half a second
// while it should is a stall: playback with sound queued and no return and
// no report of the sink taking sound (or waiting to start), capture that
// delivered once and then nothing.
//
// THREAD SAFETY: every member may be called from any thread. The mainloop's
// lock is the stream's lock: it guards all of the stream's state, and the
// mainloop's thread holds it while it runs a callback, never while it waits
// (libpulse's calls queue their requests and return; nothing waits for the
// server under the lock). So no caller waits for the stream for more than
// the length of a callback, whatever the server does. Returns and the
// failure notice are posted from the mainloop's thread, under the lock, in
// order. Close joins that thread, which never waits for a caller.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "platform/sound/wave_observer.h"
#include "platform/sound/wave_stream.h"

class PulseStream final : public WaveStream {
 public:
  struct Setup {
    WaveDirection direction = WaveDirection::kIn;
    // The server's name of the sink (output) or source (input); empty: the
    // server's default one.
    std::string device;
    WAVEFORMATEX format{};  // has passed CheckPcmFormat
    WaveMessageTarget target;
    // Shared: a stream opened too late is dropped on another thread.
    std::shared_ptr<const std::atomic<WaveObserver*>> observer;
  };

  // Connects to the server and opens the stream, waiting at most `limit`
  // for the server's answers. MMSYSERR_BADDEVICEID: no such sink or source;
  // WAVERR_BADFORMAT; MMSYSERR_NODRIVER: no answer in time, no server, or
  // any other failure.
  static MMRESULT Open(const Setup& setup, std::chrono::milliseconds limit,
                       std::unique_ptr<PulseStream>* stream);

  // Closes without notices what is still open.
  ~PulseStream() override;
  PulseStream(const PulseStream&) = delete;
  PulseStream& operator=(const PulseStream&) = delete;

  MMRESULT Prepare(WAVEHDR* header, UINT size) override;
  MMRESULT Unprepare(WAVEHDR* header, UINT size) override;
  MMRESULT Queue(WAVEHDR* header, UINT size) override;
  MMRESULT Start() override;
  MMRESULT Reset() override;
  MMRESULT Close() override;
  WaveDeviceStats Stats() const override;
  bool Position(WavePosition* position) const override;

 private:
  struct Impl;
  explicit PulseStream(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m_impl;
};
