/*
 * Turns the PipeWire server's asynchronous answers into waits that end at a deadline. Connect
 * builds loop, context, data thread and core in that order; the destructor also handles a build
 * that stopped partway. Callbacks on the loop thread record the version, the last answered
 * sequence number or a break, then signal, and Sync, sleeping in WaitUntil, checks those fields
 * again after each wake.
 */
#include "platform/sound/pipewire_connection.h"

#include <cerrno>
#include <cstring>
#include <mutex>

std::unique_ptr<PipeWireConnection> PipeWireConnection::Connect(const char* name,
                                                                std::string* error) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { pw_init(nullptr, nullptr); });
  // Reads errno, so it has to run before another call changes it. Returning null destroys c, whose
  // destructor skips the members not yet made.
  const auto fail = [&](const char* what) {
    if (error) *error = std::string(what) + ": " + std::strerror(errno);
    return nullptr;
  };
  std::unique_ptr<PipeWireConnection> c(new PipeWireConnection);
  c->m_loop = pw_thread_loop_new(name, nullptr);
  if (!c->m_loop) return fail("no thread loop");
  c->m_context = pw_context_new(pw_thread_loop_get_loop(c->m_loop), nullptr, 0);
  if (!c->m_context) return fail("no context");
  if (pw_thread_loop_start(c->m_loop) < 0) return fail("no loop thread");
  // The data thread runs from here on, not from a stream's first link: a
  // call invoked on its loop before it runs would run on the caller's
  // thread instead (a stream's real-time request among them).
  if (pw_data_loop_start(pw_context_get_data_loop(c->m_context)) < 0) return fail("no data thread");
  // The loop thread already runs, so the core needs its lock. Declared after c, the guard is
  // released first on a failed return, before the destructor stops the loop.
  std::lock_guard lock(*c);
  c->m_core = pw_context_connect(c->m_context, nullptr, 0);
  if (!c->m_core) return fail("no server");
  c->m_coreEvents.version = PW_VERSION_CORE_EVENTS;
  c->m_coreEvents.info = &PipeWireConnection::OnInfo;
  c->m_coreEvents.done = &PipeWireConnection::OnDone;
  c->m_coreEvents.error = &PipeWireConnection::OnError;
  pw_core_add_listener(c->m_core, &c->m_coreListener, &c->m_coreEvents, c.get());
  return c;
}

PipeWireConnection::~PipeWireConnection() {
  if (m_loop) {
    if (m_core) {
      // Released before pw_thread_loop_stop, which joins the loop thread; that thread needs the
      // lock to finish.
      std::lock_guard lock(*this);
      spa_hook_remove(&m_coreListener);
      pw_core_disconnect(m_core);
    }
    pw_thread_loop_stop(m_loop);
  }
  if (m_context) pw_context_destroy(m_context);
  if (m_loop) pw_thread_loop_destroy(m_loop);
}

void PipeWireConnection::lock() { pw_thread_loop_lock(m_loop); }
void PipeWireConnection::unlock() { pw_thread_loop_unlock(m_loop); }

pw_loop* PipeWireConnection::dataLoop() const {
  return pw_data_loop_get_loop(pw_context_get_data_loop(m_context));
}

bool PipeWireConnection::WaitUntil(Deadline deadline) {
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= Deadline::duration::zero()) return false;
  timespec abstime{};
  // With 200 ms left, abstime becomes 200,000,000 ns from now on the loop's clock. The wait gives
  // up the lock while it sleeps, so callbacks can run.
  pw_thread_loop_get_time(m_loop, &abstime,
                          std::chrono::duration_cast<std::chrono::nanoseconds>(left).count());
  return pw_thread_loop_timed_wait_full(m_loop, &abstime) == 0;
}

void PipeWireConnection::Signal() { pw_thread_loop_signal(m_loop, false); }

bool PipeWireConnection::Sync(Deadline deadline) {
  const int seq = pw_core_sync(m_core, PW_ID_CORE, 0);
  if (seq < 0) return false;
  // Other events signal too, so a wake alone proves nothing: for seq 5 the wait goes on until
  // OnDone has stored 5.
  while (!m_broken && m_doneSeq != seq) {
    if (!WaitUntil(deadline) && std::chrono::steady_clock::now() >= deadline) break;
  }
  return !m_broken && m_doneSeq == seq;
}

void PipeWireConnection::SetBrokenHandler(std::function<void()> handler) {
  m_onBroken = std::move(handler);
}

void PipeWireConnection::OnInfo(void* data, const pw_core_info* info) {
  auto* self = static_cast<PipeWireConnection*>(data);
  if (info && info->version) self->m_version = info->version;
  self->Signal();
}

void PipeWireConnection::OnDone(void* data, uint32_t id, int seq) {
  auto* self = static_cast<PipeWireConnection*>(data);
  if (id != PW_ID_CORE) return;
  self->m_doneSeq = seq;
  self->Signal();
}

void PipeWireConnection::OnError(void* data, uint32_t id, int, int, const char*) {
  // An error of the core itself ends the connection (-EPIPE: the server
  // went away); an error of another object is that object's.
  if (id == PW_ID_CORE) static_cast<PipeWireConnection*>(data)->Break();
}

void PipeWireConnection::Break() {
  if (m_broken) return;
  m_broken = true;
  Signal();
  if (m_onBroken) {
    // Taken out of the member before the call, so the running function stays alive even if it
    // calls SetBrokenHandler.
    auto handler = std::move(m_onBroken);
    m_onBroken = nullptr;
    handler();
  }
}
