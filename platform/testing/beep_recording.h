// RecordingBeep: the test backend of platform/sound/beep.h. It sounds nothing; it
// keeps every call with the clock's time and then sleeps the duration on
// the installed clock, so the caller is held as long as by a real tone (on
// a VirtualClock, a call from a test's own thread moves virtual time).
// Installs itself for its lifetime.
//
// THREAD SAFETY: any thread.
#pragma once

#include <mutex>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/kernel/mm_timer.h"
#include "platform/sound/beep.h"

class RecordingBeep final : public BeepBackend {
 public:
  struct Call {
    DWORD frequencyHz;
    DWORD durationMs;
    DWORD atMs;  // timeGetTime at the call
  };

  std::vector<Call> calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
  }

  BOOL Beep(DWORD frequencyHz, DWORD durationMs) override {
    {
      std::lock_guard lock(m_mutex);
      m_calls.push_back(Call{frequencyHz, durationMs, timeGetTime()});
    }
    ::Sleep(durationMs);
    return TRUE;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<Call> m_calls;
  // Last: installed once the rest is built, removed before it goes (and
  // not copyable).
  Installed<BeepBackend>::Scope m_installed{*this};
};
