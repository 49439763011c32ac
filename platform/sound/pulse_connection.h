// PulseConnection: a private connection to the PulseAudio server (the one
// libpulse finds: PULSE_SERVER, the client configuration, the user's
// runtime folder), on a pa_threaded_mainloop of its own, for one stream.
//
// The mainloop's thread asks for real-time scheduling as its first act
// (platform/sound/realtime.h); it only ever waits in ppoll(). Never
// autospawns a server.
//
// THREAD SAFETY: Lock()/Unlock() take the mainloop's lock, which the
// mainloop's thread holds while it runs a callback; they work from the
// first Connect() to the destruction, before and after Close(). Every other
// member but Close() is called with that lock held (Signal() and the timers
// also from the mainloop's own callbacks) while the mainloop runs.
// WaitUntil() is for a thread other than the mainloop's. Close() is called
// without the lock, from any thread but the mainloop's, and joins the
// mainloop's thread; nothing runs on the mainloop after it.
#pragma once

#include <pulse/pulseaudio.h>

#include <chrono>
#include <functional>

class PulseConnection {
 public:
  using Time = std::chrono::steady_clock::time_point;

  PulseConnection() = default;
  ~PulseConnection();  // Close(), and the mainloop freed
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;

  // Starts the mainloop and connects as `clientName`, waiting until
  // `deadline`. False on a failure (its PA_ERR_* in `error`) or no answer in
  // time (error 0). Called without the lock.
  bool Connect(const char* clientName, Time deadline, int* error);

  // There is a mainloop to lock: Connect() got as far as making it.
  bool hasLoop() const { return m_loop != nullptr; }

  void Lock() { pa_threaded_mainloop_lock(m_loop); }
  void Unlock() { pa_threaded_mainloop_unlock(m_loop); }

  pa_context* context() const { return m_context; }
  // The server is gone (the connection failed or ended after it was made).
  bool lost() const { return m_lost; }
  // Called on the mainloop's thread, with the lock, once the connection is
  // lost after it was made.
  void OnLost(std::function<void()> lost) { m_onLost = std::move(lost); }

  // Waits, with the lock held, until `done()` or `deadline`; true if done.
  // Any callback that may make `done()` true calls Signal().
  bool WaitUntil(const std::function<bool()>& done, Time deadline);
  void Signal() { pa_threaded_mainloop_signal(m_loop, 0); }

  // A timer on the mainloop's steady clock (pa_rtclock is CLOCK_MONOTONIC,
  // std::chrono::steady_clock's), disarmed until Arm(). Only once there is
  // a context (from within Connect() on).
  pa_time_event* NewTimer(pa_time_event_cb_t callback, void* userdata);
  void Arm(pa_time_event* timer, Time at);
  void Disarm(pa_time_event* timer);
  void FreeTimer(pa_time_event*& timer);

  // A timer that fires to the microsecond: a timerfd that the mainloop
  // watches. (The mainloop's own timers wake it only to the millisecond:
  // the threaded mainloop polls with a timeout in whole milliseconds,
  // rounded up.) Disarmed until Arm().
  struct PreciseTimer;
  PreciseTimer* NewPreciseTimer(void (*callback)(void* userdata), void* userdata);
  void Arm(PreciseTimer* timer, Time at);
  void Disarm(PreciseTimer* timer);
  void FreeTimer(PreciseTimer*& timer);

  // Disconnects and stops the mainloop's thread, once. Called without the
  // lock.
  void Close();

 private:
  static void OnState(pa_context* context, void* self);

  pa_threaded_mainloop* m_loop = nullptr;
  bool m_running = false;  // the mainloop's thread runs
  pa_context* m_context = nullptr;
  bool m_ready = false;
  bool m_lost = false;
  int m_error = 0;
  bool m_deadlinePassed = false;
  std::function<void()> m_onLost;
};

// The µs of pa_rtclock for a moment of the steady clock.
pa_usec_t RtUsec(std::chrono::steady_clock::time_point at);
