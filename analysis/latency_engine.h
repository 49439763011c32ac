// CLatencyEngine: one latency measurement. It plays the probe train on the
// output while it records the input, both in the program's format (PCM,
// 8000 Hz, 16-bit, mono) and its 20 ms buffers, as a voice program does:
// four output buffers queued, each next one written when the device
// returns one (silence once the train has played), six input buffers
// queued, each put back when it comes back. It keeps every frame captured,
// when each capture buffer came back and each output buffer was written,
// and both devices' position readings, and when the capture holds the
// train and its longest echo, closes both devices. The caller then has
// the recording analysed (analysis/latency/loop_analysis.h) on its own
// thread: some 40 ms of FFTs, which a real-time engine thread must not
// spend. A measurement ends after at most kLatencyMeasurementMs, whatever
// the devices do.
//
// THREAD SAFETY: the caller's thread (the user interface, or the command
// line's main thread) runs the constructor, Start, Cancel, Finished, the
// results and the destructor; the engine thread runs everything else: it
// opens, feeds and closes the devices, which report to it alone. The
// results are written by the engine thread before it signals the end and
// read by the caller only after Finished() (or the done message): the
// event orders the two. The window to tell is guarded by a lock that the
// destructor takes to let go of it, so a given-up engine thread never
// posts to a window that has gone.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "analysis/latency/loop_recording.h"
#include "analysis/latency_run.h"
#include "platform/kernel/win_types.h"

// Window messages to the window that started the measurement.
// Progress: wParam the share of the measurement done, 0 to 100; lParam 0.
inline constexpr UINT UWM_LATENCY_PROGRESS = WM_USER + 1012;  // 2036
// Done: the results may be read (0, 0).
inline constexpr UINT UWM_LATENCY_DONE = WM_USER + 1013;  // 2037

// The longest a whole measurement takes, from Start to the done message.
inline constexpr DWORD kLatencyMeasurementMs = 15000;

class CLatencyEngine {
 public:
  CLatencyEngine();
  // Cancels a running measurement and waits for its thread (at most
  // kEngineStopWaitMs); a thread that has not ended by then is left to end
  // on its own, with what it shares kept alive, and tells no window.
  ~CLatencyEngine();
  CLatencyEngine(const CLatencyEngine&) = delete;
  CLatencyEngine& operator=(const CLatencyEngine&) = delete;

  // Starts the measurement on its own thread; `notify` (may be null) gets
  // the progress and done messages. False when no thread could be made or
  // a measurement already ran on this engine.
  bool Start(const ProbeTrain& train, HWND notify);
  // Ends a running measurement early (LatencyOutcome::kCancelled).
  void Cancel();
  // Waits up to `ms` for the end; true once it has come.
  bool Finished(DWORD ms = 0) const;
  // The share of the measurement done, 0 to 100, from any thread.
  int Percent() const;

  // Once Finished: how it ended and, the first time it is asked on a
  // whole capture, the analysis of it.
  const LatencyRun& Run();
  const LoopRecording& Recording() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> m_run;
};
