// Shared pieces of the playback tests: a window that records what the
// engine posts to it, a player whose members a test may read, and a store
// whose chunks say which chunk they are.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/engine_messages.h"
#include "audio/measurement_store.h"
#include "audio/wave_player.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/cwnd.h"
#include "platform/kernel/message_queue.h"
#include "platform/testing/global_memory_faults.h"
#include "platform/testing/wave_sim.h"

namespace playback_test {

struct Posted {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// A window without a user interface: it keeps every message posted to it.
class RecordingWindow final : public MessageTarget {
 public:
  RecordingWindow() { m_wnd.m_hWnd = RegisterWindow(this); }
  ~RecordingWindow() override {
    UnregisterWindow(m_wnd.m_hWnd);
    m_wnd.m_hWnd = nullptr;  // the handle was never the object's own window
  }

  CWnd* Wnd() { return &m_wnd; }

  void QueuePosted(UINT message, WPARAM wParam, LPARAM lParam) override {
    std::lock_guard lock(m_mutex);
    m_posted.push_back({message, wParam, lParam});
    m_changed.notify_all();
  }
  // For real-time tests: waits until `message` has come, at most `limit`.
  bool WaitFor(UINT message, std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] {
      return std::any_of(m_posted.begin(), m_posted.end(),
                         [&](const Posted& p) { return p.message == message; });
    });
  }
  std::vector<Posted> All() const {
    std::lock_guard lock(m_mutex);
    return m_posted;
  }
  std::vector<Posted> Of(UINT message) const {
    std::vector<Posted> out;
    for (const Posted& p : All())
      if (p.message == message) out.push_back(p);
    return out;
  }

 private:
  CWnd m_wnd;
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Posted> m_posted;
};

// The player with its state open to the test.
class PlayerProbe : public CWavePlayer {
 public:
  using CWavePlayer::m_bStopFeed;
  using CWavePlayer::m_bStopped;
  using CWavePlayer::m_hReady;
  using CWavePlayer::m_hWaveOut;
  using CWavePlayer::m_nInFlight;
  using CWavePlayer::m_pFeedThread;
  using CWavePlayer::m_pStore;
  using CWavePlayer::m_pThread;
  using CWavePlayer::m_queueFree;
  using CWavePlayer::m_queuePending;

  // The player thread running and the device open, without a pacing
  // thread: the test feeds the player itself.
  void OpenWithoutFeed(MeasurementStore* store, CWnd* wnd) {
    m_pStore = store;
    m_pWnd = wnd;
    ASSERT_EQ(StartThread(), 1);
    ASSERT_EQ(BeginPlayback(), 1);
  }
  bool FeedEnded() const {
    return m_pFeedThread && WaitForSingleObject(m_pFeedThread->m_hThread, 0) == WAIT_OBJECT_0;
  }
  DWORD PlayerThreadId() const { return m_pThread->m_nThreadID; }
};

// Chunk i starts with i as a 16-bit number; the rest is a pattern of i.
inline std::unique_ptr<MeasurementStore> MakeStore() {
  auto store = std::make_unique<MeasurementStore>();
  std::memset(store.get(), 0, sizeof(MeasurementStore));
  for (int i = 0; i < kStoreEntries; ++i) {
    store->audio[i][0] = static_cast<std::uint8_t>(i & 0xFF);
    store->audio[i][1] = static_cast<std::uint8_t>(i >> 8);
    for (int b = 2; b < kChunkBytes; ++b) store->audio[i][b] = static_cast<std::uint8_t>(i + b);
  }
  store->count = kStoreEntries;
  return store;
}

inline int ChunkIndexOf(const void* data) {
  const auto* b = static_cast<const std::uint8_t*>(data);
  return b[0] | (b[1] << 8);
}

// A virtual clock and a simulated card, installed for one test.
class PlaybackTest : public ::testing::Test {
 protected:
  explicit PlaybackTest(DWORD startMs = 1000) : m_clock(startMs) {}

  VirtualClock m_clock;
  ScopedClock m_useClock{m_clock};
  FaultyGlobalMemory m_memory;  // counts the wave buffers' blocks
  ScopedGlobalMemory m_useMemory{m_memory};
  SimulatedSoundCard m_card;
  ScopedWaveBackend m_useCard{m_card};
  std::unique_ptr<MeasurementStore> m_store = MakeStore();
  RecordingWindow m_window;
};

}  // namespace playback_test
