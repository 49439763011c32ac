// A sound server that goes away in the middle of a run: the devices stop
// returning buffers and refuse new ones, each says once that it has failed,
// while reset and close still return at once. The test starts a second
// private server of its own (the suite's server stays untouched) and kills
// it, once for each backend that reaches a server (tests/pulse/server_backends.h).
#include <gtest/gtest.h>

#include "tests/pulse/server_backends.h"
#include "tests/wave_receiver.h"

namespace wave_test {
namespace {

using pulse_test::SecondServer;
using pulse_test::ServerBackend;

class LostServer : public ::testing::TestWithParam<ServerBackend> {};

TEST_P(LostServer, DevicesStopReturningButResetAndCloseStillWorkAtOnce) {
  SecondServer second(GetParam().kind);
  ASSERT_FALSE(second.server().empty());
  const std::unique_ptr<WaveBackend> backend = GetParam().make();
  ScopedWaveBackend installed(*backend);
  Receiver rx;
  HWAVEIN in = nullptr;
  HWAVEOUT out = nullptr;
  const WAVEFORMATEX f = MonoPcm8k();
  {
    pulse_test::UseServer use(second);  // the opens reach the second server
    ASSERT_EQ(waveInOpen(&in, WAVE_MAPPER, &f, rx.Callback(), 0, CALLBACK_THREAD),
              MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &f, rx.Callback(), 0, CALLBACK_THREAD),
              MMSYSERR_NOERROR);
  }
  Buffers bi(20, 320), bo(20, 320), extra(1, 320);
  for (int i = 0; i < 20; ++i) {
    waveInPrepareHeader(in, bi[i], sizeof(WAVEHDR));
    ASSERT_EQ(waveInAddBuffer(in, bi[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    waveOutPrepareHeader(out, bo[i], sizeof(WAVEHDR));
    ASSERT_EQ(waveOutWrite(out, bo[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  ASSERT_TRUE(
      rx.WaitReal([&] { return rx.CountOf(MM_WIM_DATA) >= 2 && rx.CountOf(MM_WOM_DONE) >= 2; },
                  std::chrono::seconds(2)));

  second.Kill();
  // Each device says once that it has failed.
  ASSERT_TRUE(
      rx.WaitReal([&] { return rx.CountOf(MM_WIM_FAILED) == 1 && rx.CountOf(MM_WOM_FAILED) == 1; },
                  std::chrono::seconds(5)));
  const std::size_t inBefore = rx.CountOf(MM_WIM_DATA), outBefore = rx.CountOf(MM_WOM_DONE);
  waveInPrepareHeader(in, extra[0], sizeof(WAVEHDR));
  EXPECT_EQ(waveInAddBuffer(in, extra[0], sizeof(WAVEHDR)), MMSYSERR_NODRIVER);
  EXPECT_EQ(waveOutWrite(out, extra[0], sizeof(WAVEHDR)), MMSYSERR_NODRIVER);
  rx.WaitReal([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(rx.CountOf(MM_WIM_DATA), inBefore);  // nothing more comes back
  EXPECT_EQ(rx.CountOf(MM_WOM_DONE), outBefore);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(waveInReset(in), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutReset(out), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  ASSERT_TRUE(
      rx.WaitReal([&] { return rx.CountOf(MM_WIM_CLOSE) == 1 && rx.CountOf(MM_WOM_CLOSE) == 1; },
                  std::chrono::milliseconds(200)));
  EXPECT_EQ(rx.CountOf(MM_WIM_DATA), 20u);  // every buffer is back with its owner
  EXPECT_EQ(rx.CountOf(MM_WOM_DONE), 20u);
  EXPECT_EQ(rx.CountOf(MM_WIM_FAILED), 1u);
  EXPECT_EQ(rx.CountOf(MM_WOM_FAILED), 1u);
}

INSTANTIATE_TEST_SUITE_P(OnEachServer, LostServer,
                         ::testing::ValuesIn(pulse_test::ServerBackends()),
                         pulse_test::ServerBackendName);

}  // namespace
}  // namespace wave_test
