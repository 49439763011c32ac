// The latency engine on the simulated card, in virtual time: it plays the
// train exactly, keeps every frame captured, ends on every kind of trouble
// within its limit, and leaves no device open and no buffer behind.
#include "analysis/latency_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>

#include "platform/kernel/clock.h"
#include "platform/kernel/message_queue.h"
#include "platform/testing/global_memory_faults.h"
#include "platform/testing/wave_sim.h"

namespace {

// A window that counts the engine's messages and keeps the last progress.
class Listener final : public MessageTarget {
 public:
  Listener() : handle(RegisterWindow(this)) {}
  ~Listener() override { UnregisterWindow(handle); }
  void QueuePosted(UINT message, WPARAM wParam, LPARAM) override {
    std::lock_guard lock(mutex);
    if (message == UWM_LATENCY_DONE) ++done;
    if (message == UWM_LATENCY_PROGRESS) {
      ++progress;
      if (wParam < last) backwards = true;
      last = wParam;
    }
  }
  std::mutex mutex;
  int done = 0, progress = 0;
  WPARAM last = 0;
  bool backwards = false;
  const HWND handle;
};

class LatencyEngineTest : public ::testing::Test {
 protected:
  // Runs the engine to its end in virtual time; false when it outlived
  // its limit.
  bool RunToEnd() {
    const DWORD start = clock.NowMs();
    const bool ended =
        clock.RunUntil([&] { return engine.Finished(); }, kLatencyMeasurementMs + 10);
    took = clock.NowMs() - start;
    return ended;
  }
  // After the end: both devices closed, every buffer freed, one done
  // message.
  void ExpectAllClosedAndFreed(SimulatedSoundCard& c, Listener& l) {
    clock.Advance(100);
    EXPECT_FALSE(c.IsOpen(SimDirection::kIn));
    EXPECT_FALSE(c.IsOpen(SimDirection::kOut));
    EXPECT_EQ(memory.LiveBlocks(), 0u);
    std::lock_guard lock(l.mutex);
    EXPECT_EQ(l.done, 1);
  }

  FaultyGlobalMemory memory;
  ScopedGlobalMemory useMemory{memory};
  VirtualClock clock{1000};
  ScopedClock useClock{clock};
  SimulatedSoundCard card;
  ScopedWaveBackend useCard{card};
  Listener listener;
  CLatencyEngine engine;
  const ProbeTrain train;
  DWORD took = 0;
};

TEST_F(LatencyEngineTest, PlaysTheTrainAndKeepsEveryFrameOfTheCapture) {
  ASSERT_TRUE(engine.Start(train, listener.handle));
  EXPECT_FALSE(engine.Start(train, listener.handle)) << "one measurement an engine";
  ASSERT_TRUE(RunToEnd());
  EXPECT_LT(took, 12500u);
  // The simulated card records a ramp, no echo: no number, but a whole
  // capture analysed.
  const LatencyRun& run = engine.Run();
  EXPECT_EQ(run.outcome, LatencyOutcome::kNoEcho);
  EXPECT_TRUE(run.analysed);
  EXPECT_EQ(run.inputName, "Simulated input");
  EXPECT_EQ(run.outputName, "Simulated output");
  EXPECT_EQ(engine.Percent(), 100);

  const LoopRecording& rec = engine.Recording();
  ASSERT_GE(rec.captured.size(), train.Frames() + 6000);
  for (std::size_t n = 0; n < rec.captured.size(); ++n)
    ASSERT_EQ(static_cast<std::uint16_t>(rec.captured[n]), static_cast<std::uint16_t>(n)) << n;
  ASSERT_EQ(rec.returns.size(), rec.captured.size() / 160);
  for (std::size_t j = 1; j < rec.returns.size(); ++j) {
    ASSERT_EQ(rec.returns[j].endFrame, 160 * (j + 1));
    ASSERT_EQ(rec.returns[j].atNs - rec.returns[j - 1].atNs, 20'000'000) << j;
  }
  // Both devices' positions, one reading a return, each further on.
  for (const auto* clock : {&rec.inClock, &rec.outClock}) {
    ASSERT_GT(clock->size(), 400u);
    for (std::size_t i = 1; i < clock->size(); ++i) {
      ASSERT_GT((*clock)[i].frame, (*clock)[i - 1].frame) << i;
      ASSERT_GE((*clock)[i].atNs, (*clock)[i - 1].atNs) << i;
    }
  }
  // Four buffers at the start, then one as each comes back.
  ASSERT_GT(rec.writesNs.size(), 4u);
  EXPECT_EQ(rec.writesNs[3], rec.writesNs[0]);
  for (std::size_t b = 5; b < rec.writesNs.size(); ++b)
    ASSERT_EQ(rec.writesNs[b] - rec.writesNs[b - 1], 20'000'000) << b;

  // What the card played is the train to the frame, then silence.
  const std::vector<BYTE> played = card.PlayedSound();
  const std::vector<std::int16_t> sound = train.Sound();
  ASSERT_GE(played.size(), 2 * sound.size());
  for (std::size_t n = 0; n < played.size() / 2; ++n) {
    std::int16_t v;
    std::memcpy(&v, &played[2 * n], 2);
    ASSERT_EQ(v, n < sound.size() ? sound[n] : 0) << n;
  }
  EXPECT_EQ(card.Underruns(), 0u);
  EXPECT_EQ(card.Overruns(), 0u);
  {
    std::lock_guard lock(listener.mutex);
    EXPECT_EQ(listener.last, 100u);
    EXPECT_FALSE(listener.backwards);
    EXPECT_LE(listener.progress, 101);
  }
  ExpectAllClosedAndFreed(card, listener);
}

TEST_F(LatencyEngineTest, EndsOnEveryTroubleWithinItsLimit) {
  struct Case {
    const char* what;
    std::function<void(SimulatedSoundCard&)> arrange;
    std::function<void(SimulatedSoundCard&, CLatencyEngine&)> midway;
    LatencyOutcome outcome;
  };
  const Case cases[] = {
      {"no input", [](auto& c) { c.SetDevices(SimDirection::kIn, {}); }, nullptr,
       LatencyOutcome::kNoInput},
      {"input held", [](auto& c) { c.SetBusy(SimDirection::kIn, true); }, nullptr,
       LatencyOutcome::kNoInput},
      {"no output", [](auto& c) { c.SetDevices(SimDirection::kOut, {}); }, nullptr,
       LatencyOutcome::kNoOutput},
      {"refused start", [](auto& c) { c.FailCall(WaveCall::kInStart, MMSYSERR_ERROR); }, nullptr,
       LatencyOutcome::kDeviceFailed},
      {"input fails", nullptr, [](auto& c, auto&) { c.FailDevice(SimDirection::kIn); },
       LatencyOutcome::kDeviceFailed},
      {"output fails", nullptr, [](auto& c, auto&) { c.FailDevice(SimDirection::kOut); },
       LatencyOutcome::kDeviceFailed},
      {"cancelled", nullptr, [](auto&, auto& e) { e.Cancel(); }, LatencyOutcome::kCancelled},
      {"input stalls",
       [](auto& c) {
         SimCardTiming t;
         t.events = {{SimClockEvent::Kind::kStall, 3000, 20000}};
         c.SetTiming(SimDirection::kIn, t);
       },
       nullptr, LatencyOutcome::kTooSlow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case on a card, an engine and a window of its own.
    SimulatedSoundCard card;
    ScopedWaveBackend useCard(card);
    Listener listener;
    CLatencyEngine engine;
    if (c.arrange) c.arrange(card);
    ASSERT_TRUE(engine.Start(train, listener.handle));
    if (c.midway) {
      clock.Advance(2000);
      c.midway(card, engine);
    }
    const DWORD start = clock.NowMs();
    ASSERT_TRUE(clock.RunUntil([&] { return engine.Finished(); }, kLatencyMeasurementMs));
    EXPECT_LE(clock.NowMs() - start + (c.midway ? 2000 : 0), kLatencyMeasurementMs);
    const LatencyRun& run = engine.Run();
    EXPECT_EQ(run.outcome, c.outcome);
    EXPECT_FALSE(run.analysed);
    ExpectAllClosedAndFreed(card, listener);
  }
}

TEST_F(LatencyEngineTest, AnEngineDestroyedMidRunClosesItsDevices) {
  {
    CLatencyEngine early;
    ASSERT_TRUE(early.Start(train, listener.handle));
    clock.Advance(1000);
  }
  clock.Advance(100);
  EXPECT_FALSE(card.IsOpen(SimDirection::kIn));
  EXPECT_FALSE(card.IsOpen(SimDirection::kOut));
  EXPECT_EQ(memory.LiveBlocks(), 0u);
}

}  // namespace
