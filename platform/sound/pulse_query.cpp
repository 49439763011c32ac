/*
 * Runs a private main loop on the calling thread until the count of outstanding requests, raised
 * by Wait and lowered by Done, is back at zero, a failure is flagged or the limit passes.
 */
#include "platform/sound/pulse_query.h"

#ifdef ORVENDA_HAVE_PULSE

void PulseQuery::Wait(pa_operation* op) {
  if (!op) return;
  ++m_pending;
  // Drops only this reference; the request goes on and its callback still runs.
  pa_operation_unref(op);
}

void PulseQuery::OnState(pa_context* c, void* data) {
  auto* q = static_cast<PulseQuery*>(data);
  switch (pa_context_get_state(c)) {
    case PA_CONTEXT_READY:
      (*q->m_ready)(c);
      break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      q->m_failed = true;
      break;
    default:
      break;
  }
}

bool PulseQuery::Run(std::chrono::milliseconds limit,
                     const std::function<void(pa_context*)>& ready) {
  m_ready = &ready;
  pa_mainloop* loop = pa_mainloop_new();
  if (!loop) return false;
  bool answered = false;
  if (pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Orvenda")) {
    pa_context_set_state_callback(context, OnState, this);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
      const auto until = std::chrono::steady_clock::now() + limit;
      bool started = false;
      while (!m_failed) {
        // The count is also zero before the context is ready, so zero ends the loop only after
        // READY, when OnState has let the caller count its first requests.
        if (pa_context_get_state(context) == PA_CONTEXT_READY) started = true;
        if (started && m_pending == 0) break;
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || pa_mainloop_prepare(loop, static_cast<int>(left.count())) < 0 ||
            pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0) {
          m_failed = true;
        }
      }
      // Read before the disconnect, which moves the context to TERMINATED and so makes OnState set
      // m_failed.
      answered = !m_failed;
      pa_context_disconnect(context);
    }
    pa_context_unref(context);
  }
  pa_mainloop_free(loop);
  return answered;
}

#endif
