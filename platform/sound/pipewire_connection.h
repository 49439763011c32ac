// PipeWireConnection: one connection to the PipeWire server, with the
// thread that runs its events (a pw_thread_loop, "the loop thread") and the
// context's data thread (where a stream's processing runs, at every cycle
// of the server's graph).
//
// Which server: the one the environment names, as for every PipeWire
// client (PIPEWIRE_REMOTE, PIPEWIRE_RUNTIME_DIR or XDG_RUNTIME_DIR). The
// client configuration is libpipewire's own client.conf: no module of ours,
// no setting of the server's.
//
// The protocol is asynchronous: no call here waits for the server, except
// the round trip (Sync) and WaitUntil, which both end at a deadline. A
// server that stops answering (frozen) therefore holds a caller no longer
// than the deadline it gave, and one that goes away (killed) breaks the
// connection at once: `broken()` turns true on the loop thread, which then
// runs the handler set with SetBrokenHandler.
//
// THREAD SAFETY: the loop's lock (lock/unlock, a BasicLockable) guards the
// context, the core and every object made on them; take it for any call on
// them from a thread other than the loop thread. The loop thread runs its
// callbacks with the lock held. The destructor must not run on the loop
// thread or the data thread, nor with the lock held; objects made on the
// connection are destroyed before it.
#pragma once

#include <pipewire/pipewire.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class PipeWireConnection {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  // Starts the loop thread and connects; null when there is no server to
  // connect to (`error` says why). `name` names the loop thread.
  static std::unique_ptr<PipeWireConnection> Connect(const char* name, std::string* error);

  ~PipeWireConnection();
  PipeWireConnection(const PipeWireConnection&) = delete;
  PipeWireConnection& operator=(const PipeWireConnection&) = delete;

  void lock();
  void unlock();

  pw_thread_loop* threadLoop() const { return m_loop; }
  pw_context* context() const { return m_context; }
  pw_core* core() const { return m_core; }
  // The loop of the context's data thread, which runs from the connect
  // on: what is invoked on it runs there.
  pw_loop* dataLoop() const;

  // With the lock held: waits until the loop thread signals (Signal) or
  // the deadline passes; false at the deadline.
  bool WaitUntil(Deadline deadline);
  // With the lock held, on the loop thread: wakes the threads in WaitUntil.
  void Signal();

  // With the lock held: a round trip to the server. True once the server
  // has answered every request made before it; false at the deadline or
  // when the connection broke.
  bool Sync(Deadline deadline);

  // With the lock held. The server's version from its core info ("0.3.65"),
  // empty until it has answered; the connection broke (the server went
  // away or refused the client).
  const std::string& serverVersion() const { return m_version; }
  bool broken() const { return m_broken; }

  // With the lock held: `handler` runs once, on the loop thread with the
  // lock held, when the connection breaks.
  void SetBrokenHandler(std::function<void()> handler);

 private:
  PipeWireConnection() = default;
  static void OnInfo(void* data, const pw_core_info* info);
  static void OnDone(void* data, uint32_t id, int seq);
  static void OnError(void* data, uint32_t id, int seq, int res, const char* message);
  void Break();

  pw_thread_loop* m_loop = nullptr;
  pw_context* m_context = nullptr;
  pw_core* m_core = nullptr;
  spa_hook m_coreListener{};
  pw_core_events m_coreEvents{};
  // Guarded by the loop's lock.
  std::string m_version;
  bool m_broken = false;
  int m_doneSeq = -1;
  std::function<void()> m_onBroken;
};
