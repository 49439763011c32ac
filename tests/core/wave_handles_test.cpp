// What the wave calls keep for every backend: a handle belongs to the
// backend it was opened on, and a backend that goes takes its open streams
// with it, giving back what they held.
#include "platform/sound/wave_handles.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/kernel/clock.h"
#include "platform/testing/wave_sim.h"
#include "tests/wave_receiver.h"

namespace wave_test {
namespace {

class WaveHandlesTest : public ::testing::Test {
 protected:
  MMRESULT OpenIn(HWAVEIN* in) {
    const WAVEFORMATEX f = MonoPcm8k();
    return waveInOpen(in, WAVE_MAPPER, &f, rx.Callback(), 0, CALLBACK_THREAD);
  }

  VirtualClock clock{1000};
  ScopedClock scopedClock{clock};
  Receiver rx;
  Buffers bufs{2, 320};
};

TEST_F(WaveHandlesTest, AHandleNamesItsStreamOnlyOnTheBackendThatOpenedIt) {
  SimulatedSoundCard first, second;
  HWAVEIN in = nullptr;
  {
    ScopedWaveBackend useFirst(first);
    ASSERT_EQ(OpenIn(&in), MMSYSERR_NOERROR);
  }
  ScopedWaveBackend useSecond(second);
  WaveDeviceStats stats;
  EXPECT_EQ(waveInGetStats(in, &stats), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveInClose(in), MMSYSERR_INVALHANDLE);
  HWAVEIN other = nullptr;
  ASSERT_EQ(OpenIn(&other), MMSYSERR_NOERROR) << "each backend has its own devices";
  EXPECT_NE(other, in) << "and handles are never shared";
  EXPECT_TRUE(first.IsOpen(SimDirection::kIn));
  EXPECT_EQ(waveInClose(other), MMSYSERR_NOERROR);
  ScopedWaveBackend useFirst(first);
  EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
}

TEST_F(WaveHandlesTest, ABackendThatGoesResetsAndClosesItsStreamsWithoutNotices) {
  auto card = std::make_unique<SimulatedSoundCard>();
  HWAVEIN in = nullptr;
  {
    ScopedWaveBackend useCard(*card);
    ASSERT_EQ(OpenIn(&in), MMSYSERR_NOERROR);
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(waveInPrepareHeader(in, bufs[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
      ASSERT_EQ(waveInAddBuffer(in, bufs[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
  }
  card.reset();
  clock.WaitIdle();
  EXPECT_EQ(rx.CountOf(MM_WIM_DATA), 2u) << "both buffers are the caller's again";
  for (int i = 0; i < 2; ++i) EXPECT_EQ(bufs[i]->dwFlags, WHDR_DONE | WHDR_PREPARED) << i;
  EXPECT_EQ(rx.CountOf(MM_WIM_CLOSE), 0u);

  // A backend made where the old one was knows nothing of its streams.
  auto next = std::make_unique<SimulatedSoundCard>();
  ScopedWaveBackend useNext(*next);
  EXPECT_EQ(waveInAddBuffer(in, bufs[0], sizeof(WAVEHDR)), MMSYSERR_INVALHANDLE);
  HWAVEIN again = nullptr;
  ASSERT_EQ(OpenIn(&again), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(again), MMSYSERR_NOERROR);
}

}  // namespace
}  // namespace wave_test
