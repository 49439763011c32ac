#include "audio/feed_thread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/kernel/mm_timer.h"
#include "playback_fixture.h"
#include "tests/wave_backend_mock.h"

namespace playback_test {
namespace {

// The simulated card with a log of every write: when it came and which
// chunk it carried. Every write is refused, so nothing is ever in flight,
// no buffer completes, and the player takes every chunk it is handed: what
// reaches the device is exactly what the pacing thread submits. Every
// other call goes to the card.
class WriteLog {
 public:
  struct Write {
    DWORD atMs;
    int chunk;
    DWORD bytes;
  };

  explicit WriteLog(WaveBackend& card) {
    m_backend.ForwardTo(card);
    m_backend.onStream = [this](WaveDirection direction, MockWaveStream& stream) {
      if (direction != WaveDirection::kOut) return;
      ON_CALL(stream, Queue).WillByDefault([this](WAVEHDR* header, UINT) {
        std::size_t index;
        {
          std::lock_guard lock(m_mutex);
          index = m_writes.size();
          m_writes.push_back({timeGetTime(), ChunkIndexOf(header->lpData), header->dwBufferLength});
        }
        if (beforeAnswer) beforeAnswer(index);
        return MMSYSERR_NOMEM;
      });
    };
  }

  WaveBackend& Backend() { return m_backend; }

  // Runs on the writing thread just before write number `index` (0-based)
  // is answered.
  std::function<void(std::size_t index)> beforeAnswer;

  std::vector<Write> Writes() const {
    std::lock_guard lock(m_mutex);
    return m_writes;
  }

 private:
  testing::NiceMock<MockWaveBackend> m_backend;
  mutable std::mutex m_mutex;
  std::vector<Write> m_writes;
};

class FeedThreadTest : public ::testing::Test {
 protected:
  explicit FeedThreadTest(DWORD startMs = 5000) : m_clock(startMs) {}

  // Starts the player as the window does and runs the clock until the
  // pacing thread has ended; the writes' times are taken from its start.
  std::vector<WriteLog::Write> RunFeed() {
    m_start = m_clock.NowMs();
    m_player.Start(m_store.get(), m_window.Wnd());
    EXPECT_NE(m_player.m_pFeedThread, nullptr);
    EXPECT_TRUE(m_clock.RunUntil([&] { return m_player.FeedEnded(); }, 40000));
    std::vector<WriteLog::Write> writes = m_log.Writes();
    for (auto& w : writes) w.atMs -= m_start;
    return writes;
  }

  void TearDown() override { m_player.Stop(); }

  VirtualClock m_clock;
  ScopedClock m_useClock{m_clock};
  SimulatedSoundCard m_card;
  WriteLog m_log{m_card};
  ScopedWaveBackend m_useLog{m_log.Backend()};
  std::unique_ptr<MeasurementStore> m_store = MakeStore();
  RecordingWindow m_window;
  PlayerProbe m_player;
  DWORD m_start = 0;
};

// Deadline of step i after the start: the 18 ms grid, then the 20 ms grid.
DWORD Deadline(int i) { return i < 500 ? 18u * (i + 1) : 20u * i - 980; }

void ExpectFullSchedule(const std::vector<WriteLog::Write>& writes) {
  ASSERT_EQ(writes.size(), 1501u);
  for (int i = 0; i < 1501; ++i) {
    ASSERT_EQ(writes[i].chunk, i % 1001) << "step " << i;
    ASSERT_EQ(writes[i].bytes, 320u) << "step " << i;
    // On time the thread sleeps 18 ms a step: on the 18 ms grid it meets
    // each deadline; on the 20 ms grid it runs ahead and never waits longer.
    ASSERT_EQ(writes[i].atMs, 18u * (i + 1)) << "step " << i;
    ASSERT_LE(writes[i].atMs, Deadline(i)) << "step " << i;
  }
}

TEST_F(FeedThreadTest, WithoutAStopMakesAllStepsOnTheirGrids) {
  const std::vector<WriteLog::Write> writes = RunFeed();
  ExpectFullSchedule(writes);
  // The two grids join at 9000 ms; step 505 starts 30 ms before its
  // deadline, sleeps 18 and submits 12 ms early.
  EXPECT_EQ(writes[499].atMs, 9000u);
  EXPECT_EQ(Deadline(505) - writes[504].atMs, 30u);
  EXPECT_EQ(Deadline(505) - writes[505].atMs, 12u);
  // Step 1001 starts the chunks over; step 1500 is the last.
  EXPECT_EQ(writes[1001].chunk, 0);
  EXPECT_EQ(writes[1500].chunk, 499);
}

class FeedThreadWrapTest : public FeedThreadTest {
 protected:
  FeedThreadWrapTest() : FeedThreadTest(0xFFFFFFFFu - 4000) {}
};

TEST_F(FeedThreadWrapTest, ClockWrapDuringTheRunChangesNothing) {
  ExpectFullSchedule(RunFeed());
  EXPECT_LT(m_clock.NowMs(), m_start);  // the clock has wrapped
}

// A slow write delays the step after it: how that step catches up.
struct LateCase {
  const char* name;
  DWORD delayMs;     // the write of step 10 takes this long
  DWORD step11AtMs;  // when step 11 submits
  DWORD step12AtMs;
};
void PrintTo(const LateCase& c, std::ostream* os) { *os << c.name; }

class FeedThreadLateTest : public FeedThreadTest, public ::testing::WithParamInterface<LateCase> {};

TEST_P(FeedThreadLateTest, LateOrShortStepsCatchUpWithTheGrid) {
  const LateCase& c = GetParam();
  m_log.beforeAnswer = [&](std::size_t index) {
    if (index == 10) Sleep(c.delayMs);
  };
  const std::vector<WriteLog::Write> writes = RunFeed();
  ASSERT_EQ(writes.size(), 1501u);
  EXPECT_EQ(writes[10].atMs, 198u);
  EXPECT_EQ(writes[11].atMs, c.step11AtMs);
  EXPECT_EQ(writes[12].atMs, c.step12AtMs);
  EXPECT_EQ(writes[13].atMs, 252u);  // back on the grid
}

INSTANTIATE_TEST_SUITE_P(
    Delays, FeedThreadLateTest,
    ::testing::Values(
        // Step 11 starts at 223, after its deadline of 216: it submits at once.
        LateCase{"StartsLateSubmitsAtOnce", 25, 223, 234},
        // Step 11 starts at 211, 5 ms before its deadline: it sleeps 5.
        LateCase{"StartsFiveEarlySleepsFive", 13, 216, 234}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FeedThreadTest, StopFlagIsReadAtEveryStep) {
  m_log.beforeAnswer = [&](std::size_t index) {
    if (index == 41) m_player.m_bStopFeed = TRUE;
  };
  EXPECT_EQ(RunFeed().size(), 42u);
}

TEST_F(FeedThreadTest, StopBeforeTheFirstStepSubmitsNothing) {
  m_player.OpenWithoutFeed(m_store.get(), m_window.Wnd());
  m_player.m_bStopFeed = TRUE;
  const DWORD before = m_clock.NowMs();
  // On a thread of its own, as the player runs it: the procedure asks for
  // real time and a place on the sound CPU, which the test's main thread
  // must not keep (the leak check at the exit waits for a thread of
  // normal priority on the same CPU).
  UINT first = 1, second = 1;
  std::thread feed([&] {
    first = FeedThreadProc(static_cast<FeedTarget*>(&m_player));
    second = FeedThreadProc(nullptr);
  });
  feed.join();
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(second, 0u);
  EXPECT_TRUE(m_log.Writes().empty());
  EXPECT_EQ(m_clock.NowMs(), before);
}

}  // namespace
}  // namespace playback_test
