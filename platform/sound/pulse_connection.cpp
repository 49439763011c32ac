/*
 * Runs a PulseAudio context on a mainloop thread and lets another thread block on its progress.
 * State callbacks set flags and signal; WaitUntil() sleeps on that signal and rechecks its
 * condition, with a timer to end the wait. Two kinds of timer share the loop: the context's own,
 * and timerfds watched as I/O events. Close() takes the context down under the lock, then stops
 * the thread without it.
 */
#include "platform/sound/pulse_connection.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>

#include "platform/sound/realtime.h"

struct PulseConnection::PreciseTimer {
  int fd = -1;
  pa_io_event* event = nullptr;
  void (*callback)(void*) = nullptr;
  void* userdata = nullptr;
};

pa_usec_t RtUsec(std::chrono::steady_clock::time_point at) {
  const auto us =
      std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
  // A moment at or before the clock's epoch becomes 1, because a negative count cast to the
  // unsigned type would land far in the future.
  return us > 0 ? static_cast<pa_usec_t>(us) : 1;
}

PulseConnection::~PulseConnection() {
  Close();
  // Close() does nothing if the thread never started, so a loop whose start failed is freed here
  // all the same.
  if (m_loop) pa_threaded_mainloop_free(m_loop);
}

bool PulseConnection::Connect(const char* clientName, Time deadline, int* error) {
  *error = 0;
  m_loop = pa_threaded_mainloop_new();
  if (!m_loop) return false;
  pa_threaded_mainloop_set_name(m_loop, "orvenda-pulse");
  // Queued before the start, so that the thread runs it ahead of the connection's callbacks.
  pa_threaded_mainloop_once_unlocked(
      m_loop,
      [](pa_threaded_mainloop*, void*) { MakeThreadRealtimeForSound(kSoundDevicePriority); },
      nullptr);
  if (pa_threaded_mainloop_start(m_loop) < 0) return false;
  m_running = true;
  Lock();
  m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), clientName);
  if (m_context) {
    pa_context_set_state_callback(m_context, &PulseConnection::OnState, this);
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      *error = pa_context_errno(m_context);
    } else if (!WaitUntil([&] { return m_ready || m_lost; }, deadline)) {
      *error = 0;  // no answer in time
    } else if (m_lost) {
      *error = m_error;
    }
  }
  // On failure the context and the thread stay up until Close() or the destructor.
  const bool ok = m_ready && !m_lost;
  Unlock();
  return ok;
}

void PulseConnection::OnState(pa_context* context, void* data) {
  auto* self = static_cast<PulseConnection*>(data);
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
      self->m_ready = true;
      break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      // Only the first loss is recorded and reported. One that comes before the connection was
      // ready skips m_onLost, since Connect() returns that failure itself.
      if (!self->m_lost) {
        self->m_lost = true;
        self->m_error = pa_context_errno(context);
        if (self->m_ready && self->m_onLost) self->m_onLost();
      }
      break;
    default:
      break;
  }
  self->Signal();
}

// The mainloop wait has no timeout of its own, so a timer sets the flag and signals. The wait
// releases the lock while it sleeps, which lets callbacks run. One flag serves the whole
// connection, so waits must not overlap.
bool PulseConnection::WaitUntil(const std::function<bool()>& done, Time deadline) {
  m_deadlinePassed = false;
  pa_time_event* timer = NewTimer(
      [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
        auto* self = static_cast<PulseConnection*>(data);
        self->m_deadlinePassed = true;
        self->Signal();
      },
      this);
  Arm(timer, deadline);
  while (!done() && !m_deadlinePassed) pa_threaded_mainloop_wait(m_loop);
  FreeTimer(timer);
  // Asked once more, so a condition met just as the deadline passes still counts as done.
  return done();
}

pa_time_event* PulseConnection::NewTimer(pa_time_event_cb_t callback, void* userdata) {
  return pa_context_rttime_new(m_context, PA_USEC_INVALID, callback, userdata);
}

void PulseConnection::Arm(pa_time_event* timer, Time at) {
  pa_context_rttime_restart(m_context, timer, RtUsec(at));
}

void PulseConnection::Disarm(pa_time_event* timer) {
  pa_context_rttime_restart(m_context, timer, PA_USEC_INVALID);
}

void PulseConnection::FreeTimer(pa_time_event*& timer) {
  if (!timer) return;
  pa_threaded_mainloop_get_api(m_loop)->time_free(timer);
  timer = nullptr;
}

PulseConnection::PreciseTimer* PulseConnection::NewPreciseTimer(void (*callback)(void*),
                                                                void* userdata) {
  auto* timer = new PreciseTimer{-1, nullptr, callback, userdata};
  timer->fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (timer->fd < 0) {
    delete timer;
    return nullptr;
  }
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_loop);
  timer->event = api->io_new(
      api, timer->fd, PA_IO_EVENT_INPUT,
      [](pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* data) {
        std::uint64_t expirations = 0;
        // Reading clears the expiration count; left unread, it would keep the descriptor readable
        // and the loop waking. If the timer was disarmed or rearmed after the poll, the read finds
        // nothing and the callback is skipped.
        if (read(fd, &expirations, sizeof expirations) != sizeof expirations) return;
        auto* t = static_cast<PreciseTimer*>(data);
        t->callback(t->userdata);
      },
      timer);
  return timer;
}

void PulseConnection::Arm(PreciseTimer* timer, Time at) {
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
  itimerspec spec{};
  // The time is absolute: 2,500,000,000 ns becomes 2 s and 500,000,000 ns. A moment already past
  // fires at once.
  spec.it_value.tv_sec = ns > 0 ? ns / 1'000'000'000 : 0;
  spec.it_value.tv_nsec = ns > 0 ? ns % 1'000'000'000 : 1;  // 0 would disarm it
  timerfd_settime(timer->fd, TFD_TIMER_ABSTIME, &spec, nullptr);
}

void PulseConnection::Disarm(PreciseTimer* timer) {
  const itimerspec none{};
  timerfd_settime(timer->fd, TFD_TIMER_ABSTIME, &none, nullptr);
}

void PulseConnection::FreeTimer(PreciseTimer*& timer) {
  if (!timer) return;
  // The event goes before its descriptor is closed, so the loop does not poll a closed one.
  pa_threaded_mainloop_get_api(m_loop)->io_free(timer->event);
  close(timer->fd);
  delete timer;
  timer = nullptr;
}

void PulseConnection::Close() {
  if (!m_running) return;
  Lock();
  if (m_context) {
    // Cleared first, because disconnecting terminates the context, and OnState would take that for
    // a loss.
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
  }
  Unlock();
  // Stopping joins the thread, which may need the lock to finish, so the lock must be released by
  // now.
  pa_threaded_mainloop_stop(m_loop);
  m_running = false;
}
