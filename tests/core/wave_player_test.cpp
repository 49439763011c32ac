#include "audio/wave_player.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "playback_fixture.h"

namespace playback_test {
namespace {

constexpr DWORD kNoLimit = 60000;

std::vector<DWORD> WrittenLengths(SimulatedSoundCard& card) {
  std::vector<DWORD> out;
  for (const SimBufferRecord& r : card.Submitted(SimDirection::kOut)) out.push_back(r.bytes);
  return out;
}

// --- Feeding: the test thread plays the pacing thread's part ---------------

using PlayerFeedTest = PlaybackTest;

TEST_F(PlayerFeedTest, SubmitOfOneChunkWritesOneBufferAtOnce) {
  PlayerProbe player;
  player.OpenWithoutFeed(m_store.get(), m_window.Wnd());

  EXPECT_EQ(player.Submit(m_store->audio[7], 320), 1);

  ASSERT_EQ(WrittenLengths(m_card), (std::vector<DWORD>{320}));
  EXPECT_EQ(player.m_nInFlight.load(), 1);
  EXPECT_TRUE(player.m_queuePending.IsEmpty());
  EXPECT_EQ(player.m_queueFree.GetCount(), 59);
  player.Stop();
}

TEST_F(PlayerFeedTest, RefusesWhileMoreThanThirtyInFlight) {
  PlayerProbe player;
  player.OpenWithoutFeed(m_store.get(), m_window.Wnd());
  for (int i = 0; i < 30; ++i) ASSERT_EQ(player.Submit(m_store->audio[i], 320), i + 1);

  // At exactly 30 in flight a chunk is still taken: 31 at most.
  EXPECT_EQ(player.Submit(m_store->audio[30], 320), 31);
  // At 31 it is dropped and nothing changes.
  EXPECT_EQ(player.Submit(m_store->audio[31], 320), 0);
  EXPECT_EQ(player.m_nInFlight.load(), 31);
  EXPECT_EQ(m_card.Submitted(SimDirection::kOut).size(), 31u);
  EXPECT_EQ(player.m_queueFree.GetCount(), 29);
  EXPECT_TRUE(player.m_queuePending.IsEmpty());

  // A completion lowers the count and opens the gate again.
  m_clock.RunUntil([&] { return player.m_nInFlight.load() == 30; }, kNoLimit);
  EXPECT_EQ(player.Submit(m_store->audio[31], 320), 31);
  player.Stop();
}

TEST_F(PlayerFeedTest, SubmitRefusesEmptySoundAndClosedDevice) {
  PlayerProbe player;
  player.OpenWithoutFeed(m_store.get(), m_window.Wnd());
  EXPECT_EQ(player.Submit(nullptr, 320), 0);
  EXPECT_EQ(player.Submit(m_store->audio[0], 0), 0);
  EXPECT_EQ(player.Submit(m_store->audio[0], -5), 0);
  player.Stop();  // closes the device
  EXPECT_EQ(player.Submit(m_store->audio[0], 320), 0);
  EXPECT_TRUE(m_card.Submitted(SimDirection::kOut).empty());
}

// Pieces queued together, then one WritePending: how they are cut and
// gathered into output buffers.
struct GatherCase {
  const char* name;
  std::vector<DWORD> pieces;
  std::vector<DWORD> written;  // buffer lengths that reach the device, in order
  int pendingAfter;            // pieces left waiting
};
void PrintTo(const GatherCase& c, std::ostream* os) { *os << c.name; }

class PlayerGatherTest : public PlaybackTest, public ::testing::WithParamInterface<GatherCase> {};

TEST_P(PlayerGatherTest, CutsAndGathersInArrivalOrder) {
  const GatherCase& c = GetParam();
  PlayerProbe player;
  player.OpenWithoutFeed(m_store.get(), m_window.Wnd());

  // The sound: a run of distinct bytes, handed over piece by piece.
  std::vector<std::uint8_t> sound;
  for (DWORD n : c.pieces) {
    const std::size_t from = sound.size();
    for (DWORD b = 0; b < n; ++b) sound.push_back(static_cast<std::uint8_t>((from + b) * 7 + 1));
    ASSERT_EQ(player.QueuePending(sound.data() + from, n), 1);
  }
  int expectedInFlight = static_cast<int>(c.written.size());
  EXPECT_EQ(player.WritePending(), expectedInFlight);

  EXPECT_EQ(WrittenLengths(m_card), c.written);
  EXPECT_EQ(player.m_queuePending.GetCount(), c.pendingAfter);
  EXPECT_EQ(player.m_queueFree.GetCount() + player.m_queuePending.GetCount() + expectedInFlight,
            60);

  // What plays is the sound as handed over, without what still waits.
  DWORD writtenBytes = 0;
  for (DWORD n : c.written) writtenBytes += n;
  m_clock.RunUntil([&] { return player.m_nInFlight.load() == 0; }, kNoLimit);
  const std::vector<BYTE> played = m_card.PlayedSound();
  ASSERT_EQ(played.size(), writtenBytes);
  EXPECT_TRUE(std::equal(played.begin(), played.end(), sound.begin()));
  player.Stop();
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, PlayerGatherTest,
    ::testing::Values(GatherCase{"CutInto640_640_220", {1500}, {640, 640, 220}, 0},
                      GatherCase{"TwoHalvesMergeIntoOne", {320, 320}, {640}, 0},
                      GatherCase{"TooMuchForOneGoesAsTwo", {320, 400}, {320, 400}, 0},
                      GatherCase{"MergeStopsBeforeOverflow", {300, 300, 300}, {600, 300}, 0},
                      GatherCase{"LastPieceOf19Waits", {19}, {}, 1},
                      GatherCase{"LastPieceOf20IsWritten", {20}, {20}, 0},
                      GatherCase{"ShortTailWaitsBehindFullBuffer", {640, 19}, {640}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerFeedTest, WaitingShortPieceGoesOutInFrontOfTheNextSound) {
  PlayerProbe player;
  player.OpenWithoutFeed(m_store.get(), m_window.Wnd());
  std::uint8_t tail[19];
  std::memset(tail, 0xAB, sizeof tail);
  ASSERT_EQ(player.QueuePending(tail, sizeof tail), 1);
  ASSERT_EQ(player.WritePending(), 0);

  EXPECT_EQ(player.Submit(m_store->audio[3], 320), 1);

  EXPECT_EQ(WrittenLengths(m_card), (std::vector<DWORD>{339}));
  m_clock.RunUntil([&] { return player.m_nInFlight.load() == 0; }, kNoLimit);
  const std::vector<BYTE> played = m_card.PlayedSound();
  ASSERT_EQ(played.size(), 339u);
  EXPECT_EQ(played[18], 0xAB);
  EXPECT_EQ(ChunkIndexOf(&played[19]), 3);
  player.Stop();
}

TEST_F(PlayerFeedTest, FailedWriteInAMergeKeepsTheNextPiece) {
  PlayerProbe player;
  player.OpenWithoutFeed(m_store.get(), m_window.Wnd());
  ASSERT_EQ(player.QueuePending(m_store->audio[1], 320), 1);
  ASSERT_EQ(player.QueuePending(m_store->audio[2], 320), 1);
  ASSERT_EQ(player.QueuePending(m_store->audio[2], 80), 1);  // does not fit behind 640
  m_card.FailCall(WaveCall::kOutWrite, MMSYSERR_NOMEM);

  // The first two pieces merge into 640 bytes, which cannot be written: that
  // sound is lost, but the 80-byte piece already taken out waits at the front.
  EXPECT_EQ(player.WritePending(), -1);
  EXPECT_EQ(player.m_nInFlight.load(), 0);
  EXPECT_EQ(player.m_queuePending.GetCount(), 1);
  EXPECT_EQ(player.m_queueFree.GetCount(), 59);

  EXPECT_EQ(player.WritePending(), 1);
  EXPECT_EQ(m_card.Submitted(SimDirection::kOut).back().bytes, 80u);
  player.Stop();
}

TEST_F(PlayerFeedTest, FailedWriteOfTheLastPieceReturnsItToTheFreeQueue) {
  PlayerProbe player;
  player.OpenWithoutFeed(m_store.get(), m_window.Wnd());
  m_card.FailCall(WaveCall::kOutPrepareHeader, MMSYSERR_NOMEM);
  EXPECT_EQ(player.Submit(m_store->audio[0], 320), -1);
  m_card.FailCall(WaveCall::kOutWrite, MMSYSERR_NOMEM);
  EXPECT_EQ(player.Submit(m_store->audio[0], 320), -1);

  EXPECT_EQ(player.m_nInFlight.load(), 0);
  EXPECT_EQ(player.m_queueFree.GetCount(), 60);
  EXPECT_TRUE(player.m_queuePending.IsEmpty());
  EXPECT_EQ(player.Submit(m_store->audio[0], 320), 1);
  player.Stop();
}

// --- Completions: the whole measurement on the simulated card ---------------

using PlayerRunTest = PlaybackTest;

TEST_F(PlayerRunTest, NormalRunEndsAtTheThousandAndFirstCompletion) {
  auto owned = std::make_unique<PlayerProbe>();
  PlayerProbe& player = *owned;
  player.Start(m_store.get(), m_window.Wnd());
  ASSERT_TRUE(m_clock.RunUntil([&] { return !m_window.Of(UWM_PLAY_DONE).empty(); }, kNoLimit));

  EXPECT_EQ(m_store->count, 1001);
  const std::vector<Posted> posted = m_window.All();
  ASSERT_GE(posted.size(), 2u);
  // The last progress says 1001 and comes just before the one done message.
  EXPECT_EQ(posted[posted.size() - 2].message, UWM_PROGRESS);
  EXPECT_EQ(posted[posted.size() - 2].wParam, 1001u);
  EXPECT_EQ(posted.back().message, UWM_PLAY_DONE);
  EXPECT_EQ(m_window.Of(UWM_PROGRESS).size(), 1001u);
  EXPECT_FALSE(m_card.IsOpen(SimDirection::kOut));
  // Buffers still playing made the first close fail: a reset, a second close.
  EXPECT_EQ(m_card.Calls(WaveCall::kOutClose), 2u);
  EXPECT_EQ(m_card.Calls(WaveCall::kOutReset), 1u);

  // Each stamp is its buffer's return; the card plays one every 20 ms.
  const std::vector<SimBufferRecord> returned = m_card.Returned(SimDirection::kOut);
  ASSERT_GE(returned.size(), 1001u);
  for (int i = 0; i < 1001; ++i) ASSERT_EQ(m_store->stamps[i], returned[i].atMs) << i;
  EXPECT_EQ(m_store->stamps[1000] - m_store->stamps[0], 20000u);

  // The late returns of the reset store nothing and end nothing again; the
  // pacing thread leaves at its next step.
  const std::vector<std::uint32_t> stamps(m_store->stamps, m_store->stamps + 1001);
  m_clock.Advance(100);
  EXPECT_TRUE(player.FeedEnded());
  EXPECT_EQ(m_store->count, 1001);
  EXPECT_TRUE(std::equal(stamps.begin(), stamps.end(), m_store->stamps));
  EXPECT_EQ(m_window.Of(UWM_PLAY_DONE).size(), 1u);
  EXPECT_EQ(m_card.BuffersWithDevice(SimDirection::kOut), 0u);
  player.Stop();
  owned.reset();
  // The buffers that came back after the end are not lost either.
  EXPECT_EQ(m_memory.LiveBlocks(), 0u);
}

TEST_F(PlayerRunTest, CompletionAfterTheEndStoresNothing) {
  PlayerProbe player;
  player.Start(m_store.get(), m_window.Wnd());
  ASSERT_TRUE(m_clock.RunUntil([&] { return !m_window.Of(UWM_PLAY_DONE).empty(); }, kNoLimit));
  m_clock.Advance(5);

  // One more buffer comes back, in a later millisecond than the last stamp.
  const std::size_t postsBefore = m_window.All().size();
  PostThreadMessage(player.PlayerThreadId(), MM_WOM_DONE, 0,
                    reinterpret_cast<LPARAM>(player.AllocPlayBuffer(640)));
  PostThreadMessage(player.PlayerThreadId(), MM_WOM_DONE, 0, 0);  // a null one is ignored
  m_clock.Advance(5);

  EXPECT_EQ(m_store->count, 1001);
  EXPECT_EQ(m_window.Of(UWM_PLAY_DONE).size(), 1u);
  // Nothing at all is posted after the end.
  EXPECT_EQ(m_window.All().size(), postsBefore);
  player.Stop();
}

// The card's clock leaps ahead by two periods, so that two buffers return
// in one millisecond. Completions come every 20 ms from the first write at
// 18 ms after the open: completion k at 18 + 20 k.
struct StallCase {
  const char* name;
  DWORD jumpAtMs;      // card time from the open
  int pairSecond;      // 1-based completion that shares the millisecond of the one before
  std::int32_t count;  // stamps at the end
};
void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

class PlayerStallTest : public PlaybackTest, public ::testing::WithParamInterface<StallCase> {};

TEST_P(PlayerStallTest, SameMillisecondAfterFiveHundredStampsEnds) {
  const StallCase& c = GetParam();
  SimCardTiming timing;
  timing.events.push_back({SimClockEvent::Kind::kJump, c.jumpAtMs, 40});
  m_card.SetTiming(SimDirection::kOut, timing);
  auto owned = std::make_unique<PlayerProbe>();
  PlayerProbe& player = *owned;
  player.Start(m_store.get(), m_window.Wnd());
  ASSERT_TRUE(m_clock.RunUntil([&] { return !m_window.Of(UWM_PLAY_DONE).empty(); }, kNoLimit));

  const std::vector<SimBufferRecord> returned = m_card.Returned(SimDirection::kOut);
  ASSERT_GT(returned.size(), static_cast<std::size_t>(c.pairSecond));
  ASSERT_EQ(returned[c.pairSecond - 1].atMs, returned[c.pairSecond - 2].atMs);

  EXPECT_EQ(m_store->count, c.count);
  EXPECT_EQ(m_window.Of(UWM_PLAY_DONE).size(), 1u);
  EXPECT_EQ(m_window.Of(UWM_PROGRESS).back().wParam, static_cast<WPARAM>(c.count));
  EXPECT_FALSE(m_card.IsOpen(SimDirection::kOut));
  m_clock.Advance(100);
  EXPECT_EQ(m_store->count, c.count);
  EXPECT_EQ(m_window.Of(UWM_PLAY_DONE).size(), 1u);
  EXPECT_TRUE(player.FeedEnded());
  player.Stop();
  owned.reset();
  EXPECT_EQ(m_memory.LiveBlocks(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Jumps, PlayerStallTest,
                         ::testing::Values(
                             // With 500 stamps stored the 501st is stored although it shares the
                             // 500th's millisecond; the run goes on to 1001.
                             StallCase{"AtExactly500StampsStoresNormally", 10010, 501, 1001},
                             // With 501 stored, the 502nd in the 501st's millisecond ends the run
                             // without a stamp.
                             StallCase{"At501StampsEndsWithoutAStamp", 10030, 502, 501}),
                         [](const auto& info) { return std::string(info.param.name); });

// After an early end the device is closed and nothing plays again: a buffer
// that comes back in a later millisecond than the last stamp is freed at
// once, not parked in the free queue.
TEST_F(PlayerRunTest, BufferBackAfterAStallIsFreedAtOnce) {
  SimCardTiming timing;
  timing.events.push_back({SimClockEvent::Kind::kJump, 10030, 40});
  m_card.SetTiming(SimDirection::kOut, timing);
  PlayerProbe player;
  player.Start(m_store.get(), m_window.Wnd());
  ASSERT_TRUE(m_clock.RunUntil([&] { return !m_window.Of(UWM_PLAY_DONE).empty(); }, kNoLimit));
  ASSERT_EQ(m_store->count, 501);
  m_clock.Advance(5);
  ASSERT_EQ(m_memory.LiveBlocks(), 0u);
  const size_t progressAtEnd = m_window.Of(UWM_PROGRESS).size();

  PostThreadMessage(player.PlayerThreadId(), MM_WOM_DONE, 0,
                    reinterpret_cast<LPARAM>(player.AllocPlayBuffer(640)));
  m_clock.Advance(5);

  EXPECT_EQ(m_memory.LiveBlocks(), 0u);
  EXPECT_TRUE(player.m_queueFree.IsEmpty());
  EXPECT_EQ(m_store->count, 501);
  EXPECT_EQ(m_window.Of(UWM_PLAY_DONE).size(), 1u);
  // No progress after the end: the bar stays full.
  EXPECT_EQ(m_window.Of(UWM_PROGRESS).size(), progressAtEnd);
  player.Stop();
}

// A start that fails half-way: silent, and what it had done stays.
struct FailedStartCase {
  const char* name;
  bool busyDevice;
  int failAlloc;    // the n-th block allocation fails (0: none)
  int freeBuffers;  // buffers made before the failure
};
void PrintTo(const FailedStartCase& c, std::ostream* os) { *os << c.name; }

class PlayerFailedStartTest : public PlaybackTest,
                              public ::testing::WithParamInterface<FailedStartCase> {};

TEST_P(PlayerFailedStartTest, StartsNoPacingThreadAndPostsNothing) {
  const FailedStartCase& c = GetParam();
  m_card.SetBusy(SimDirection::kOut, c.busyDevice);
  if (c.failAlloc) m_memory.FailAllocAt(c.failAlloc);
  auto player = std::make_unique<PlayerProbe>();
  player->Start(m_store.get(), m_window.Wnd());
  m_clock.Advance(1000);

  EXPECT_EQ(player->m_pFeedThread, nullptr);
  EXPECT_TRUE(m_window.All().empty());
  EXPECT_EQ(m_card.Opens(SimDirection::kOut), 0u);
  EXPECT_EQ(player->m_queueFree.GetCount(), c.freeBuffers);
  player->Stop();
  player.reset();
  EXPECT_EQ(m_memory.LiveBlocks(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Failures, PlayerFailedStartTest,
                         ::testing::Values(FailedStartCase{"OutputCannotBeOpened", true, 0, 60},
                                           // Two blocks a buffer: the 31st buffer's header fails.
                                           FailedStartCase{"BuffersRunOut", false, 61, 30}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerRunTest, ReadyEventIsSetWhileTheLoopRuns) {
  PlayerProbe player;
  ASSERT_EQ(player.StartThread(), 1);
  EXPECT_EQ(player.StartThread(), 0);  // one thread only
  EXPECT_EQ(WaitForSingleObject(player.m_hReady, 0), WAIT_OBJECT_0);
  player.StopThread();  // UWM_PLAY_QUIT, and the wait for the thread's end
  EXPECT_EQ(player.m_pThread, nullptr);
  EXPECT_EQ(WaitForSingleObject(player.m_hReady, 0), WAIT_TIMEOUT);
}

// What the close does with each answer of the card.
struct CloseCase {
  const char* name;
  MMRESULT firstClose;
  unsigned failedCloses;  // closes that fail with firstClose
  unsigned resets;
  unsigned closes;
  bool openAfter;
};
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class PlayerCloseTest : public PlaybackTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(PlayerCloseTest, StillPlayingIsAnsweredByOneResetAndOneMoreClose) {
  const CloseCase& c = GetParam();
  PlayerProbe player;
  player.OpenWithoutFeed(m_store.get(), m_window.Wnd());
  if (c.failedCloses) m_card.FailCall(WaveCall::kOutClose, c.firstClose, 0, c.failedCloses);
  // Nothing is with the device: only the scripted answer can make it fail.
  PostThreadMessage(player.PlayerThreadId(), UWM_PLAY_CLOSE, 0, 0);
  m_clock.WaitIdle();

  EXPECT_EQ(m_card.Calls(WaveCall::kOutReset), c.resets);
  EXPECT_EQ(m_card.Calls(WaveCall::kOutClose), c.closes);
  EXPECT_EQ(m_card.IsOpen(SimDirection::kOut), c.openAfter);
  EXPECT_EQ(player.m_hWaveOut.load() != nullptr, c.openAfter);
  // The buffers that were not with the device are freed either way.
  EXPECT_EQ(player.m_queueFree.GetCount(), 0);
  m_card.ClearFaults();
  player.Stop();
  EXPECT_FALSE(m_card.IsOpen(SimDirection::kOut));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, PlayerCloseTest,
    ::testing::Values(CloseCase{"ClosesAtOnce", MMSYSERR_NOERROR, 0, 0, 1, false},
                      CloseCase{"StillPlayingThenReset", WAVERR_STILLPLAYING, 1, 1, 2, false},
                      CloseCase{"StillPlayingTwiceKeepsTheHandle", WAVERR_STILLPLAYING, 2, 1, 2,
                                true},
                      CloseCase{"OtherErrorNoReset", MMSYSERR_ERROR, 1, 0, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The window goes away during playback ------------------------------------

TEST_F(PlayerRunTest, StopDuringPlaybackEndsEverythingWithoutTellingTheWindow) {
  auto player = std::make_unique<PlayerProbe>();
  player->Start(m_store.get(), m_window.Wnd());
  ASSERT_TRUE(m_clock.RunUntil([&] { return m_window.Of(UWM_PROGRESS).size() >= 300; }, kNoLimit));

  player->Stop();

  EXPECT_FALSE(m_card.IsOpen(SimDirection::kOut));
  EXPECT_EQ(m_card.BuffersWithDevice(SimDirection::kOut), 0u);
  const std::int32_t count = m_store->count;
  const std::size_t posts = m_window.All().size();
  player.reset();
  m_clock.Advance(1000);
  EXPECT_EQ(m_store->count, count);
  EXPECT_EQ(m_window.All().size(), posts);
  EXPECT_TRUE(m_window.Of(UWM_PLAY_DONE).empty());
}

TEST_F(PlayerRunTest, StopAfterTheEndAndStopOfAPlayerNeverStarted) {
  {
    PlayerProbe player;
    player.Start(m_store.get(), m_window.Wnd());
    ASSERT_TRUE(m_clock.RunUntil([&] { return !m_window.Of(UWM_PLAY_DONE).empty(); }, kNoLimit));
    player.Stop();
    player.Stop();  // a second stop does nothing
  }
  PlayerProbe idle;
  idle.Stop();
}

}  // namespace
}  // namespace playback_test
