// One short query of the desktop's sound server over libpulse (PulseAudio,
// or PipeWire through its PulseAudio interface), for the layer's own
// queries: its own main loop and connection, never spawning a server,
// given up at a time limit. Only for sources built with libpulse
// (ORVENDA_HAVE_PULSE).
//
// THREAD SAFETY: one query a thread; the callbacks run inside Run, on the
// calling thread.
#pragma once

#ifdef ORVENDA_HAVE_PULSE

#include <pulse/pulseaudio.h>

#include <chrono>
#include <functional>

class PulseQuery {
 public:
  // Connects and, once the server is ready, calls `ready`, which sends the
  // first requests (Wait on each); the callbacks send more and say Done
  // for each answer ended. Returns true when every request was answered
  // within `limit` and none failed.
  bool Run(std::chrono::milliseconds limit, const std::function<void(pa_context*)>& ready);

  // Counts a request to wait for; one that could not be sent is not waited for.
  void Wait(pa_operation* op);
  // An answer ended; true when it was the last one outstanding.
  bool Done() { return --m_pending == 0; }
  void Fail() { m_failed = true; }

 private:
  static void OnState(pa_context* c, void* data);
  int m_pending = 0;
  bool m_failed = false;
  const std::function<void(pa_context*)>* m_ready = nullptr;
};

#endif
