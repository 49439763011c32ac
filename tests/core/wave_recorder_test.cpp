/*
 * Runs the recorder against a simulated sound card, a virtual clock and a counting global memory.
 * The card returns filled buffers to the recorder's capture thread, which copies each into the
 * measurement store, posts progress to the window and queues the buffer again; the 1001st ends the
 * run with a done message. Tests advance the clock, then read the message log, the store, the
 * card's state and the number of live blocks. The remaining cases stop or destroy the recorder
 * early, or make single wave calls and allocations fail.
 */
#include "audio/wave_recorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "audio/engine_messages.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/message_queue.h"
#include "platform/testing/global_memory_faults.h"
#include "platform/testing/wave_sim.h"
#include "tests/wave_backend_mock.h"

namespace {

struct Posted {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// A window that only records what is posted to it.
class MessageLog final : public MessageTarget {
 public:
  // m_hWnd is declared last, so the mutex and the vector are already built when the window is
  // registered and can receive messages.
  MessageLog() : m_hWnd(RegisterWindow(this)) {}
  // Unregisters before the members are destroyed, so that no message is routed to a log that is
  // half gone.
  ~MessageLog() override { UnregisterWindow(m_hWnd); }
  void QueuePosted(UINT message, WPARAM wParam, LPARAM lParam) override {
    // The capture thread posts while the test thread reads, so both sides take the mutex.
    std::lock_guard lock(m_mutex);
    m_posted.push_back({message, wParam, lParam});
  }
  // Returns a copy, so a caller can walk the messages without holding the lock while more arrive.
  std::vector<Posted> Messages() {
    std::lock_guard lock(m_mutex);
    return m_posted;
  }
  int CountOf(UINT message) {
    int n = 0;
    for (const Posted& p : Messages()) n += p.message == message;
    return n;
  }
  HWND Handle() const { return m_hWnd; }

 private:
  std::mutex m_mutex;
  std::vector<Posted> m_posted;
  HWND m_hWnd;
};

// Lets the tests reach the engine's internal steps and state.
class RecorderProbe : public CWaveRecorder {
 public:
  using CWaveRecorder::m_bStarted;
  using CWaveRecorder::m_hWaveIn;
  using CWaveRecorder::m_pThread;
  using CWaveRecorder::StartThread;
};

// The store with room behind it, to catch a write past its end.
struct GuardedStore {
  MeasurementStore store;
  // Stays zero unless a write runs past the store; two chunks wide, so an extra chunk or two would
  // land here and not in foreign memory.
  std::uint8_t guard[2 * kChunkBytes];
};

std::uint16_t SampleAt(const MeasurementStore& s, int chunk, int sample) {
  std::uint16_t v;
  // The store holds raw bytes, two per sample; copying them avoids an unaligned read through a
  // cast pointer.
  std::memcpy(&v, &s.audio[chunk][2 * sample], 2);
  return v;
}

class WaveRecorderTest : public ::testing::Test {
 protected:
  WaveRecorderTest() : stored(std::make_unique<GuardedStore>()) {
    // The tests rely on this zeroing: an untouched stamp or guard byte must read as 0.
    std::memset(stored.get(), 0, sizeof(GuardedStore));
    // What the recorder posts to this window ends up in the log, through the borrowed handle.
    window.m_hWnd = log.Handle();
  }
  // Ends the capture thread while the store, log, card and clock it uses still exist.
  ~WaveRecorderTest() override { recorder.reset(); }

  MeasurementStore& store() { return stored->store; }

  int Start() { return recorder->Start(&store(), &window); }

  // Returns false if the limit passes first. The limit is virtual time: a full run takes 1001 * 20
  // = 20020 ms, well inside 30000.
  bool RunUntilProgress(int count, DWORD limitMs = 30000) {
    return clock.RunUntil([&] { return log.CountOf(UWM_PROGRESS) >= count; }, limitMs);
  }

  // Declared in the order they must outlive each other.
  FaultyGlobalMemory memory;
  ScopedGlobalMemory useMemory{memory};
  VirtualClock clock{1000};
  ScopedClock useClock{clock};
  SimulatedSoundCard card;
  ScopedWaveBackend useCard{card};
  MessageLog log;
  CWnd window;
  std::unique_ptr<GuardedStore> stored;
  std::unique_ptr<RecorderProbe> recorder = std::make_unique<RecorderProbe>();
};

TEST_F(WaveRecorderTest, FullRunStoresEveryBufferInArrivalOrderThenReportsDone) {
  ASSERT_EQ(Start(), TRUE);
  EXPECT_EQ(card.BuffersWithDevice(SimDirection::kIn), 6u);
  ASSERT_TRUE(clock.RunUntil([&] { return log.CountOf(UWM_RECORD_DONE) > 0; }, 30000));
  clock.Advance(500);  // the reset buffers come back, and anything late would show

  const std::vector<Posted> posted = log.Messages();
  // 1001 progress messages and one done message.
  ASSERT_EQ(posted.size(), 1002u);
  for (int i = 0; i < 1001; ++i) {
    ASSERT_EQ(posted[i].message, UWM_PROGRESS) << i;
    // Progress carries the number of chunks stored so far, starting from 1.
    ASSERT_EQ(posted[i].wParam, static_cast<WPARAM>(i + 1));
    ASSERT_EQ(posted[i].lParam, 0);
  }
  EXPECT_EQ(posted[1001].message, UWM_RECORD_DONE);
  EXPECT_EQ(posted[1001].wParam, 0u);
  EXPECT_EQ(posted[1001].lParam, 0);

  EXPECT_EQ(store().count, 1001);
  // A nominal card returns a buffer every 20 ms, stamped on arrival.
  EXPECT_EQ(store().stamps[0], 1000u + 20u);
  for (int i = 1; i < 1001; ++i) ASSERT_EQ(store().stamps[i] - store().stamps[i - 1], 20u) << i;
  // The card records a ramp: chunk i holds samples 160 i to 160 i + 159.
  for (int i = 0; i < 1001; ++i) {
    // Samples are 16 bits wide, so the ramp wraps: chunk 410 starts at 65600, which is stored as
    // 64. The cast wraps the expected value in the same way.
    ASSERT_EQ(SampleAt(store(), i, 0), static_cast<std::uint16_t>(160 * i)) << i;
    ASSERT_EQ(SampleAt(store(), i, 159), static_cast<std::uint16_t>(160 * i + 159)) << i;
  }
  for (std::uint8_t b : stored->guard) ASSERT_EQ(b, 0);

  EXPECT_FALSE(card.IsOpen(SimDirection::kIn));
  int byReset = 0;
  for (const SimBufferRecord& r : card.Returned(SimDirection::kIn)) byReset += r.byReset;
  // Of the six buffers, one is the 1001st return that ends the run; the other five are still with
  // the device.
  EXPECT_EQ(byReset, 5) << "the five still queued come back through the reset";
  EXPECT_EQ(memory.LiveBlocks(), 0u) << "all six buffers are freed once the device is closed";
}

TEST_F(WaveRecorderTest, ShortBufferStillGivesAFullChunk) {
  ASSERT_EQ(Start(), TRUE);
  // Waits for one full round, so that every data block holds known samples before one is refilled
  // in part.
  ASSERT_TRUE(RunUntilProgress(6));
  card.ShortenInput(1, 100);  // the 7th buffer: the 1st one again, refilled only in part
  ASSERT_TRUE(RunUntilProgress(8));

  EXPECT_EQ(store().count, 8);
  EXPECT_EQ(SampleAt(store(), 6, 0), 960u);
  // 100 bytes are 50 samples, so the new part of chunk 6 runs from 960 to 1009.
  EXPECT_EQ(SampleAt(store(), 6, 49), 1009u);
  // The other 220 bytes are what the data block held from its first round.
  EXPECT_EQ(std::memcmp(&store().audio[6][100], &store().audio[0][100], 220), 0);
  // 7 * 160: the ramp moves on by a whole buffer even though the 7th was reported short.
  EXPECT_EQ(SampleAt(store(), 7, 0), 1120u) << "capture goes on as before";
}

TEST_F(WaveRecorderTest, NullBufferIsIgnored) {
  // With replace false the three null returns come on top of the real ones, so no buffer is lost
  // and the full count is still reached.
  card.InjectNullReturns(SimDirection::kIn, 3, /*replace=*/false);
  ASSERT_EQ(Start(), TRUE);
  ASSERT_TRUE(clock.RunUntil([&] { return log.CountOf(UWM_RECORD_DONE) > 0; }, 30000));
  EXPECT_EQ(log.CountOf(UWM_PROGRESS), 1001);
  EXPECT_EQ(store().count, 1001);
  for (int i = 0; i < 1001; ++i) {
    ASSERT_EQ(SampleAt(store(), i, 0), static_cast<std::uint16_t>(160 * i)) << i;
  }
}

TEST_F(WaveRecorderTest, CloseMessageEndsCaptureWithoutDone) {
  ASSERT_EQ(Start(), TRUE);
  ASSERT_TRUE(RunUntilProgress(100));
  // Posts the close message straight to the capture thread, without going through StopCapture.
  ASSERT_TRUE(PostThreadMessage(recorder->m_pThread->m_nThreadID, UWM_REC_CLOSE, 0, 0));
  clock.Advance(1000);

  EXPECT_FALSE(card.IsOpen(SimDirection::kIn));
  EXPECT_EQ(log.CountOf(UWM_PROGRESS), 100);
  EXPECT_EQ(log.CountOf(UWM_RECORD_DONE), 0);
  EXPECT_EQ(store().count, 100);
  // Entry 100 is the first one after the 100 stored, and still holds the fixture's zero.
  EXPECT_EQ(store().stamps[100], 0u);
  EXPECT_EQ(memory.LiveBlocks(), 0u) << "the reset buffers are freed";
}

TEST_F(WaveRecorderTest, QuitEndsTheThreadButLeavesTheDeviceOpen) {
  ASSERT_EQ(Start(), TRUE);
  ASSERT_TRUE(RunUntilProgress(10));
  // Copied before the recorder goes, since the test has to close the device itself afterwards.
  HWAVEIN device = recorder->m_hWaveIn;
  recorder.reset();  // posts UWM_REC_QUIT and waits for the thread

  EXPECT_TRUE(card.IsOpen(SimDirection::kIn));
  clock.Advance(200);  // the device returns buffers to a thread that is gone
  EXPECT_EQ(log.CountOf(UWM_PROGRESS), 10);
  EXPECT_EQ(store().count, 10);

  // The device still holds queued buffers, and a close is refused until a reset has returned them.
  waveInReset(device);
  EXPECT_EQ(waveInClose(device), MMSYSERR_NOERROR);
}

TEST_F(WaveRecorderTest, StopCaptureThenDestroyLeavesNothingRunning) {
  ASSERT_EQ(Start(), TRUE);
  ASSERT_TRUE(RunUntilProgress(50));
  // Unlike destruction alone, this closes the device first, so the buffers come back while the
  // thread can still free them.
  recorder->StopCapture();
  recorder.reset();

  EXPECT_FALSE(card.IsOpen(SimDirection::kIn));
  EXPECT_EQ(memory.LiveBlocks(), 0u) << "the reset buffers came back before the quit";
  clock.Advance(500);
  EXPECT_EQ(log.CountOf(UWM_PROGRESS), 50);
  EXPECT_EQ(log.CountOf(UWM_RECORD_DONE), 0);
  EXPECT_EQ(store().count, 50);
}

TEST_F(WaveRecorderTest, StopCaptureAfterTheRunAndWithoutAThreadReturns) {
  recorder->StopCapture();  // no thread yet
  ASSERT_EQ(Start(), TRUE);
  ASSERT_TRUE(clock.RunUntil([&] { return log.CountOf(UWM_RECORD_DONE) > 0; }, 30000));
  recorder->StopCapture();  // the device is already closed
  recorder.reset();
  EXPECT_EQ(memory.LiveBlocks(), 0u);
}

TEST_F(WaveRecorderTest, SecondStartThreadMakesNoSecondThread) {
  ASSERT_EQ(recorder->StartThread(), TRUE);
  CWinThread* first = recorder->m_pThread;
  EXPECT_EQ(recorder->StartThread(), FALSE);
  // The refused call must also leave the pointer to the running thread as it was.
  EXPECT_EQ(recorder->m_pThread, first);
}

TEST_F(WaveRecorderTest, BuffersThatCannotGoBackAreFreedAndCaptureRunsDry) {
  // The six first adds pass; every re-add after that fails.
  card.FailCall(WaveCall::kInAddBuffer, MMSYSERR_NOMEM, 6, 0);
  ASSERT_EQ(Start(), TRUE);
  // Time enough for 50 buffers of 20 ms, yet only the six first ones come back.
  clock.Advance(1000);
  EXPECT_EQ(log.CountOf(UWM_PROGRESS), 6);
  // Running dry is not a finished run: done is posted only when the store is full.
  EXPECT_EQ(log.CountOf(UWM_RECORD_DONE), 0);
  EXPECT_EQ(store().count, 6);
  EXPECT_EQ(memory.LiveBlocks(), 0u);
}

TEST_F(WaveRecorderTest, FailedCloseAfterTheLastBufferWritesNothingMore) {
  ASSERT_EQ(Start(), TRUE);
  // Stops one buffer short, so that the fault is in place before the first close is attempted.
  ASSERT_TRUE(RunUntilProgress(1000));
  card.FailCall(WaveCall::kInClose, MMSYSERR_ERROR);  // the close at the 1001st buffer
  ASSERT_TRUE(RunUntilProgress(1001));
  EXPECT_TRUE(card.IsOpen(SimDirection::kIn));
  clock.Advance(1000);  // the five queued buffers still fill and come back

  // The late buffers are neither stored nor counted; otherwise progress would go on to 1002.
  EXPECT_EQ(log.CountOf(UWM_PROGRESS), 1001);
  // Done is posted once, although the first close failed and a second one followed.
  EXPECT_EQ(log.CountOf(UWM_RECORD_DONE), 1);
  EXPECT_EQ(store().count, 1001);
  for (std::uint8_t b : stored->guard) ASSERT_EQ(b, 0) << "nothing written past the store";
  EXPECT_FALSE(card.IsOpen(SimDirection::kIn)) << "the close is tried again, and succeeds";
  EXPECT_EQ(memory.LiveBlocks(), 0u);
}

TEST_F(WaveRecorderTest, ABufferBackBeforeTheStartReturnsGoesBackToTheDevice) {
  // The caller of waveInStart held up after the card has started, as a
  // user-interface thread preempted there would be: the virtual clock
  // moves on 25 ms, and one buffer comes back, before the call returns.
  testing::NiceMock<MockWaveBackend> held;
  held.ForwardTo(card);
  held.onStream = [&](WaveDirection, MockWaveStream& stream) {
    ON_CALL(stream, Start).WillByDefault([&] {
      // The real start has to come first, or the advance below would find no running stream to
      // deliver from.
      const MMRESULT result = stream.Real().Start();
      // 25 ms covers one 20 ms buffer but not two.
      clock.Advance(25);
      return result;
    });
  };
  // Replaces the fixture's backend for this test; calls still reach the same card through the
  // mock.
  ScopedWaveBackend useHeld(held);
  ASSERT_EQ(Start(), TRUE);
  EXPECT_EQ(log.CountOf(UWM_PROGRESS), 1) << "the capture thread had the first buffer";
  // Six were queued, one came back and was added again; without the re-add there would be 5.
  EXPECT_EQ(card.BuffersWithDevice(SimDirection::kIn), 6u) << "and queued it again";
  ASSERT_TRUE(clock.RunUntil([&] { return log.CountOf(UWM_RECORD_DONE) > 0; }, 30000));
  EXPECT_EQ(card.Overruns(), 0u);
  EXPECT_EQ(store().count, 1001);
  // Even spacing throughout shows that the early buffer left no gap in the capture.
  for (int i = 1; i < 1001; ++i) ASSERT_EQ(store().stamps[i] - store().stamps[i - 1], 20u) << i;
  clock.Advance(500);
  EXPECT_EQ(memory.LiveBlocks(), 0u);
}

// A start that fails half-way posts nothing, and leaves in place what it
// had done.
struct FailedStart {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture; the card and the memory
  // are passed in instead.
  void (*arrange)(SimulatedSoundCard&, FaultyGlobalMemory&);
  bool deviceOpen;
  // Buffers queued before the failing step, which stay with the device.
  unsigned buffersWithDevice;
  unsigned starts;  // waveInStart calls
};

// "busy device" is named busy_device, in the test's name and where ctest
// prints the parameter.
std::string CaseName(const FailedStart& c) {
  std::string name = c.name;
  // GoogleTest allows only letters, digits and underscores in a parameterised test's name.
  for (char& ch : name)
    if (ch == ' ') ch = '_';
  return name;
}
// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// FailedStart. Without it the parameter would be printed as raw bytes.
void PrintTo(const FailedStart& c, std::ostream* os) { *os << CaseName(c); }

class WaveRecorderFailedStart : public WaveRecorderTest,
                                public ::testing::WithParamInterface<FailedStart> {};

TEST_P(WaveRecorderFailedStart, IsSilent) {
  // Faults are set before the start, as the calls they hit are made inside it.
  GetParam().arrange(card, memory);
  EXPECT_EQ(Start(), FALSE);
  EXPECT_NE(recorder->m_pThread, nullptr) << "the thread keeps running";
  EXPECT_EQ(card.IsOpen(SimDirection::kIn), GetParam().deviceOpen);
  EXPECT_EQ(card.BuffersWithDevice(SimDirection::kIn), GetParam().buffersWithDevice);
  EXPECT_EQ(card.Calls(WaveCall::kInStart), GetParam().starts);
  EXPECT_FALSE(recorder->m_bStarted) << "a start that failed leaves the flag down";
  // Leaves time for anything late to be posted, before the log is checked for silence.
  clock.Advance(500);
  EXPECT_TRUE(log.Messages().empty());
  EXPECT_EQ(store().count, 0);
}

// Each row gives the fault, then whether the device stays open, how many buffers it keeps and how
// often waveInStart was called. For the memory case, buffers take two allocations each: 1 and 2, 3
// and 4 succeed, and the 5th is the third buffer's first, which leaves two queued.
INSTANTIATE_TEST_SUITE_P(
    , WaveRecorderFailedStart,
    ::testing::Values(FailedStart{"busy device",
                                  [](SimulatedSoundCard& c, FaultyGlobalMemory&) {
                                    c.SetBusy(SimDirection::kIn, true);
                                  },
                                  false, 0, 0},
                      FailedStart{"no device",
                                  [](SimulatedSoundCard& c, FaultyGlobalMemory&) {
                                    c.SetDevices(SimDirection::kIn, {});
                                  },
                                  false, 0, 0},
                      FailedStart{
                          "out of memory at the third buffer",
                          [](SimulatedSoundCard&, FaultyGlobalMemory& m) { m.FailAllocAt(5); },
                          true, 2, 0},
                      FailedStart{"add fails at the fourth buffer",
                                  [](SimulatedSoundCard& c, FaultyGlobalMemory&) {
                                    // Skips three adds and fails the next, so three buffers are
                                    // with the device.
                                    c.FailCall(WaveCall::kInAddBuffer, MMSYSERR_NOMEM, 3);
                                  },
                                  true, 3, 0},
                      FailedStart{"start fails",
                                  [](SimulatedSoundCard& c, FaultyGlobalMemory&) {
                                    // All six buffers are queued by then, and the failed call
                                    // itself still counts as 1.
                                    c.FailCall(WaveCall::kInStart, MMSYSERR_ERROR);
                                  },
                                  true, 6, 1}),
    [](const ::testing::TestParamInfo<FailedStart>& info) { return CaseName(info.param); });

}  // namespace
