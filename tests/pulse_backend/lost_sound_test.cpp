// What the PulseAudio backend counts as lost sound, by the server's own word,
// on the private server of scripts/virtual-sound-card.sh (either setup):
// playback fed as the pacing thread feeds it loses nothing, sound written
// after the stream ran dry is one underrun while running dry at the end is
// none, and capture that ran on with no buffer is one overrun once a buffer
// comes. Real time.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/sound/wave_pulse.h"
#include "tests/wave_receiver.h"

namespace wave_test {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

class PulseLostSound : public ::testing::Test {
 protected:
  void SetUp() override {
    const WAVEFORMATEX f = MonoPcm8k();
    ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &f, rx.Callback(), 0, CALLBACK_THREAD),
              MMSYSERR_NOERROR);
  }
  void TearDown() override {
    if (in) {
      waveInReset(in);
      waveInClose(in);
    }
    waveOutReset(out);
    waveOutClose(out);
  }
  void Write(WAVEHDR* h) {
    ASSERT_EQ(waveOutPrepareHeader(out, h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(out, h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  DWORD Xruns(bool input) {
    WaveDeviceStats stats;
    EXPECT_EQ(input ? waveInGetStats(in, &stats) : waveOutGetStats(out, &stats), MMSYSERR_NOERROR);
    return stats.xruns;
  }
  bool Returned(UINT message, std::size_t n, milliseconds limit) {
    return rx.WaitReal([&] { return rx.CountOf(message) >= n; }, limit);
  }

  PulseWaveBackend backend;
  ScopedWaveBackend installed{backend};
  Receiver rx;
  HWAVEOUT out = nullptr;
  HWAVEIN in = nullptr;
};

TEST_F(PulseLostSound, PlaybackFedAsThePacingThreadFeedsItLosesNothing) {
  constexpr int kBuffers = 150;  // 3 s
  Buffers b(kBuffers, 320);
  const Clock::time_point began = Clock::now();
  for (int i = 0; i < kBuffers; ++i) {
    while (static_cast<int>(i - rx.CountOf(MM_WOM_DONE)) >= 30)
      std::this_thread::sleep_for(milliseconds(1));
    Write(b[i]);
    std::this_thread::sleep_until(began + milliseconds(18) * (i + 1));
  }
  ASSERT_TRUE(Returned(MM_WOM_DONE, kBuffers, milliseconds(5000)));
  EXPECT_EQ(Xruns(false), 0u) << "the server ran dry while sound was written in time";
}

TEST_F(PulseLostSound, SoundAfterTheStreamRanDryIsAnUnderrunItsEndNone) {
  Buffers b(6, 320);
  for (int i = 0; i < 3; ++i) Write(b[i]);
  ASSERT_TRUE(Returned(MM_WOM_DONE, 3, milliseconds(3000)));
  rx.WaitReal([] { return false; }, milliseconds(200));  // played out: the stream runs dry
  EXPECT_EQ(Xruns(false), 0u) << "running dry at the end loses nothing";
  for (int i = 3; i < 6; ++i) Write(b[i]);
  ASSERT_TRUE(Returned(MM_WOM_DONE, 6, milliseconds(3000)));
  EXPECT_EQ(Xruns(false), 1u) << "the gap before the second sound";
}

TEST_F(PulseLostSound, CaptureThatRanOnWithNoBufferIsAnOverrunOnceABufferComes) {
  const WAVEFORMATEX f = MonoPcm8k();
  ASSERT_EQ(waveInOpen(&in, WAVE_MAPPER, &f, rx.Callback(), 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
  Buffers b(3, 320);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(waveInPrepareHeader(in, b[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(in, b[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  // A server set up as by default may take up to its 2 s block to deliver.
  ASSERT_TRUE(Returned(MM_WIM_DATA, 2, milliseconds(4000)));
  rx.WaitReal([] { return false; }, milliseconds(100));  // sound with nowhere to go
  EXPECT_EQ(Xruns(true), 0u);
  ASSERT_EQ(waveInPrepareHeader(in, b[2], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInAddBuffer(in, b[2], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(Xruns(true), 1u);
  ASSERT_TRUE(Returned(MM_WIM_DATA, 3, milliseconds(1000)));
}

}  // namespace
}  // namespace wave_test
