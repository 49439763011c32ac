// The PipeWire stream on the private PipeWire of
// scripts/pipewire-sound-card.sh, opened directly: what the wave contract
// cannot see. Playback returns come at the moments the server's clock
// gives for the buffers' last frames, exactly a buffer apart, also when the
// buffers come as the program's pacing sends them; a gap in the sound is
// an xrun and the end of the sound is none.
#include "platform/sound/pipewire_stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/wave_receiver.h"

namespace wave_test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The ready moments the stream gives each returned buffer.
class ReadyLog final : public WaveObserver {
 public:
  void OnBufferReady(bool, const WAVEHDR*, Clock::time_point at) override {
    std::lock_guard lock(m_mutex);
    m_at.push_back(at);
  }
  std::vector<Clock::time_point> Times() const {
    std::lock_guard lock(m_mutex);
    return m_at;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<Clock::time_point> m_at;
};

class PipeWireStreamTest : public ::testing::Test {
 protected:
  std::unique_ptr<PipeWireStream> Open(WaveDirection direction) {
    PipeWireStream::Setup setup;
    setup.direction = direction;
    setup.format = MonoPcm8k();
    setup.target = WaveMessageTarget(direction, rx.ThreadId(), 0x5150);
    setup.source = "pipewire: test";
    setup.observer = observer;
    std::unique_ptr<PipeWireStream> s;
    EXPECT_EQ(PipeWireStream::Open(setup, milliseconds(2000), &s), MMSYSERR_NOERROR);
    return s;
  }
  static double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
  }

  ReadyLog ready;
  std::shared_ptr<std::atomic<WaveObserver*>> observer =
      std::make_shared<std::atomic<WaveObserver*>>(&ready);
  Receiver rx;
};

TEST_F(PipeWireStreamTest, PlaybackReturnsComeABufferApartByTheServersClock) {
  auto s = Open(WaveDirection::kOut);
  ASSERT_TRUE(s);
  Buffers b(50, 320);
  const auto written = Clock::now();
  for (int i = 0; i < b.Count(); ++i) {
    ASSERT_EQ(s->Prepare(b[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(s->Queue(b[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  ASSERT_TRUE(rx.WaitReal([&] { return rx.CountOf(MM_WOM_DONE) == 50; }, milliseconds(4000)));
  const std::vector<Clock::time_point> at = ready.Times();
  ASSERT_EQ(at.size(), 50u);
  EXPECT_GE(Ms(at[0] - written), 20.0);
  for (std::size_t i = 1; i < at.size(); ++i) EXPECT_NEAR(Ms(at[i] - at[i - 1]), 20.0, 0.2) << i;
  const std::vector<Logged> done = rx.Of(MM_WOM_DONE);
  for (std::size_t i = 0; i < done.size(); ++i) EXPECT_GE(done[i].at, at[i]) << i;
  EXPECT_EQ(s->Stats().xruns, 0u);
  EXPECT_EQ(s->Close(), MMSYSERR_NOERROR);
}

// As the playback engine's pacing sends them: a buffer every 18 ms while
// fewer than 30 are out. The sound starts only when it covers a cycle, so
// the first buffer alone leaves no gap before the second.
TEST_F(PipeWireStreamTest, BuffersSentAsThePacingSendsThemPlayWithoutAGap) {
  auto s = Open(WaveDirection::kOut);
  ASSERT_TRUE(s);
  constexpr int kCount = 60;
  Buffers b(kCount, 320);
  const auto first = Clock::now();
  for (int written = 0, step = 1; written < kCount; ++step) {
    if (written - static_cast<int>(rx.CountOf(MM_WOM_DONE)) < 30) {
      ASSERT_EQ(s->Prepare(b[written], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
      ASSERT_EQ(s->Queue(b[written], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
      ++written;
    }
    std::this_thread::sleep_until(first + milliseconds(18 * step));
  }
  ASSERT_TRUE(rx.WaitReal([&] { return rx.CountOf(MM_WOM_DONE) == kCount; }, milliseconds(4000)));
  const std::vector<Clock::time_point> at = ready.Times();
  ASSERT_EQ(at.size(), static_cast<std::size_t>(kCount));
  for (std::size_t i = 1; i < at.size(); ++i) EXPECT_NEAR(Ms(at[i] - at[i - 1]), 20.0, 0.2) << i;
  EXPECT_EQ(s->Stats().xruns, 0u);
  EXPECT_EQ(s->Close(), MMSYSERR_NOERROR);
}

// Sound that stops is no xrun; sound after the silence is one (the gap),
// and its buffers again come back a buffer apart.
TEST_F(PipeWireStreamTest, SoundAfterSilenceIsAnXrunButTheEndOfTheSoundIsNone) {
  auto s = Open(WaveDirection::kOut);
  ASSERT_TRUE(s);
  Buffers b(10, 320);
  const auto play = [&](int from) {
    for (int i = from; i < from + 5; ++i) {
      ASSERT_EQ(s->Prepare(b[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
      ASSERT_EQ(s->Queue(b[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    ASSERT_TRUE(rx.WaitReal([&] { return rx.CountOf(MM_WOM_DONE) == std::size_t(from + 5); },
                            milliseconds(2000)));
  };
  play(0);
  rx.WaitReal([] { return false; }, milliseconds(50));  // the silence runs on
  EXPECT_EQ(s->Stats().xruns, 0u);
  play(5);
  EXPECT_EQ(s->Stats().xruns, 1u);
  const std::vector<Clock::time_point> at = ready.Times();
  ASSERT_EQ(at.size(), 10u);
  EXPECT_GT(Ms(at[5] - at[4]), 40.0);
  for (std::size_t i = 6; i < at.size(); ++i) EXPECT_NEAR(Ms(at[i] - at[i - 1]), 20.0, 0.2) << i;
  EXPECT_EQ(s->Close(), MMSYSERR_NOERROR);
}

// The playback position follows the returns: a buffer's ready moment is
// where the position puts the frame after its last one.
TEST_F(PipeWireStreamTest, PlaybackPositionAgreesWithTheReturns) {
  auto s = Open(WaveDirection::kOut);
  ASSERT_TRUE(s);
  WavePosition p;
  EXPECT_FALSE(s->Position(&p)) << "nothing played yet";
  Buffers b(10, 320);
  for (int i = 0; i < b.Count(); ++i) {
    ASSERT_EQ(s->Prepare(b[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(s->Queue(b[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  ASSERT_TRUE(rx.WaitReal([&] { return rx.CountOf(MM_WOM_DONE) >= 3; }, milliseconds(2000)));
  ASSERT_TRUE(s->Position(&p));
  ASSERT_TRUE(rx.WaitReal([&] { return rx.CountOf(MM_WOM_DONE) == 10; }, milliseconds(2000)));
  const std::vector<Clock::time_point> at = ready.Times();
  // Buffer k ends at frame 160 (k + 1).
  const std::size_t k = p.frame / 160;
  ASSERT_LT(k, at.size());
  const auto predicted = p.at + std::chrono::microseconds((160 * (k + 1) - p.frame) * 125);
  EXPECT_NEAR(Ms(at[k] - predicted), 0.0, 0.2);
  EXPECT_EQ(s->Close(), MMSYSERR_NOERROR);
}

// Capture returns on the graph's cycles: each a whole number of cycles
// after the one before, twenty milliseconds apart on average.
TEST_F(PipeWireStreamTest, CaptureReturnsComeOnTheGraphsCycles) {
  auto s = Open(WaveDirection::kIn);
  ASSERT_TRUE(s);
  Buffers b(50, 320);
  for (int i = 0; i < b.Count(); ++i) {
    ASSERT_EQ(s->Prepare(b[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(s->Queue(b[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  ASSERT_EQ(s->Start(), MMSYSERR_NOERROR);
  ASSERT_TRUE(rx.WaitReal([&] { return rx.CountOf(MM_WIM_DATA) == 50; }, milliseconds(3000)));
  const std::vector<Clock::time_point> at = ready.Times();
  ASSERT_EQ(at.size(), 50u);
  // The graph's cycle: the shortest interval that is not 0.
  double cycle = 1e9;
  for (std::size_t i = 1; i < at.size(); ++i)
    if (Ms(at[i] - at[i - 1]) > 0.1) cycle = std::min(cycle, Ms(at[i] - at[i - 1]));
  ASSERT_GT(cycle, 0.5);
  ASSERT_LE(cycle, 21.4);
  for (std::size_t i = 2; i < at.size(); ++i) {
    const double cycles = Ms(at[i] - at[i - 1]) / cycle;
    EXPECT_NEAR(cycles, std::round(cycles), 0.01) << i;
  }
  EXPECT_NEAR(Ms(at.back() - at[1]) / 48, 20.0, cycle / 48 + 0.01);
  EXPECT_EQ(s->Stats().xruns, 0u);
  EXPECT_EQ(s->Reset(), MMSYSERR_NOERROR);
  EXPECT_EQ(s->Close(), MMSYSERR_NOERROR);
}

}  // namespace
}  // namespace wave_test
