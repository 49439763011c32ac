// The PipeWire stream on the private PipeWire of
// scripts/pipewire-sound-card.sh, opened directly: what the wave contract
// cannot see. Playback returns come at the moments the server's clock
// gives for the buffers' last frames, exactly a buffer apart, also when the
// buffers come as the program's pacing sends them; a gap in the sound is
// an xrun and the end of the sound is none.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sound/pipewire_stream.h"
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
  static double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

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

}  // namespace
}  // namespace wave_test
