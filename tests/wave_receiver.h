// Test helpers for the wave devices: a thread that receives a device's
// messages and logs them, buffers with fixed addresses, and the program's
// format.
//
// THREAD SAFETY: the log is guarded; the hook runs on the receiving thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/kernel/message_queue.h"
#include "platform/kernel/mm_timer.h"
#include "platform/kernel/winthread.h"
#include "platform/sound/wave_api.h"

namespace wave_test {

inline WAVEFORMATEX MonoPcm8k() {
  WAVEFORMATEX f;
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = 1;
  f.nSamplesPerSec = 8000;
  f.wBitsPerSample = 16;
  f.nBlockAlign = 2;
  f.nAvgBytesPerSec = 16000;
  f.cbSize = 0;
  return f;
}

// Wave buffers whose headers and data stay where they are.
class Buffers {
 public:
  Buffers(int count, DWORD bytes) {
    for (int i = 0; i < count; ++i) {
      auto b = std::make_unique<Block>();
      b->data.assign(bytes, '\x55');
      b->header.lpData = b->data.data();
      b->header.dwBufferLength = bytes;
      m_blocks.push_back(std::move(b));
    }
  }
  WAVEHDR* operator[](int i) { return &m_blocks[i]->header; }
  int Count() const { return static_cast<int>(m_blocks.size()); }
  int IndexOf(LPARAM address) const {
    for (int i = 0; i < Count(); ++i)
      if (reinterpret_cast<LPARAM>(&m_blocks[i]->header) == address) return i;
    return -1;
  }

 private:
  struct Block {
    WAVEHDR header;
    std::vector<char> data;
  };
  std::vector<std::unique_ptr<Block>> m_blocks;
};

// Keeps buffers for the rest of the run: a device that could not be closed
// may hold them still, and its thread, given up in its sound stack, goes
// on with them whenever the stack lets it go (the program too keeps the
// buffers of a device it could not close).
inline void KeepForTheRun(std::vector<std::unique_ptr<Buffers>> buffers) {
  static std::mutex mutex;
  static auto* kept = new std::vector<std::unique_ptr<Buffers>>;  // never freed
  std::lock_guard lock(mutex);
  for (auto& b : buffers) kept->push_back(std::move(b));
}

struct Logged {
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD ms = 0;  // timeGetTime when the message was taken
  std::chrono::steady_clock::time_point at;
  DWORD posted = 0;  // timeGetTime when the message was posted
};

// A message marking a point in the log, posted or logged by a test.
inline constexpr UINT kMark = WM_USER + 77;

// A thread made by AfxBeginThread that takes messages with GetMessage and
// logs them. The hook, when set, runs on that thread after each message is
// logged; it may call the wave functions, as the engines do.
class Receiver {
 public:
  using Hook = std::function<void(const Logged&)>;

  explicit Receiver(Hook hook = {}) : m_hook(std::move(hook)) {
    m_thread = AfxBeginThread(&Receiver::Proc, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    m_thread->m_bAutoDelete = FALSE;
    m_thread->ResumeThread();
  }
  ~Receiver() {
    PostThreadMessage(m_thread->m_nThreadID, kQuit, 0, 0);
    WaitForSingleObject(m_thread->m_hThread, INFINITE);
    delete m_thread;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  DWORD ThreadId() const { return m_thread->m_nThreadID; }
  DWORD_PTR Callback() const { return static_cast<DWORD_PTR>(m_thread->m_nThreadID); }

  std::vector<Logged> Log() const {
    std::lock_guard lock(m_mutex);
    return m_log;
  }
  std::vector<Logged> Of(UINT message) const {
    std::lock_guard lock(m_mutex);
    std::vector<Logged> out;
    for (const Logged& l : m_log)
      if (l.message == message) out.push_back(l);
    return out;
  }
  std::size_t CountOf(UINT message) const {
    std::lock_guard lock(m_mutex);
    auto it = m_counts.find(message);
    return it == m_counts.end() ? 0 : it->second;
  }
  // Adds an entry from the receiving thread's hook.
  void Mark(WPARAM what) {
    std::lock_guard lock(m_mutex);
    m_log.push_back({kMark, what, 0, timeGetTime(), std::chrono::steady_clock::now()});
  }

  // Waits in real time for `done` (checked on every logged message).
  bool WaitReal(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(m_mutex);
    for (;;) {
      const std::uint64_t seen = m_version;
      lock.unlock();
      if (done()) return true;
      lock.lock();
      if (!m_changed.wait_until(lock, until, [&] { return m_version != seen; })) {
        lock.unlock();
        return done();
      }
    }
  }

 private:
  static constexpr UINT kQuit = WM_USER + 78;

  static UINT Proc(LPVOID param) {
    auto* self = static_cast<Receiver*>(param);
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0) > 0 && msg.message != kQuit) {
      Logged l{msg.message, msg.wParam, msg.lParam, timeGetTime(), std::chrono::steady_clock::now(),
               msg.time};
      {
        std::lock_guard lock(self->m_mutex);
        self->m_log.push_back(l);
        ++self->m_counts[l.message];
      }
      if (self->m_hook) self->m_hook(l);
      {
        std::lock_guard lock(self->m_mutex);
        ++self->m_version;
      }
      self->m_changed.notify_all();
    }
    return 0;
  }

  Hook m_hook;
  CWinThread* m_thread = nullptr;
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Logged> m_log;
  std::map<UINT, std::size_t> m_counts;
  std::uint64_t m_version = 0;
};

}  // namespace wave_test
