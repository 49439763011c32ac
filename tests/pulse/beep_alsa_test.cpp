// The real Beep on the virtual sound card: it holds the caller for the
// tone's length and the tone is heard, at its frequency, on the sink's
// monitor (the default input).
#include "platform/sound/beep_alsa.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/sound/wave_alsa.h"
#include "tests/wave_receiver.h"

namespace wave_test {
namespace {

// Power of `hz` in 16-bit samples at 8000 Hz (Goertzel), per sample.
double PowerAt(const std::vector<std::int16_t>& s, double hz) {
  const double w = 2 * std::numbers::pi * hz / 8000;
  double s1 = 0, s2 = 0;
  for (std::int16_t x : s) {
    const double s0 = x + 2 * std::cos(w) * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return (s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2) / s.size();
}

TEST(AlsaBeep, SoundsTheToneOnTheDefaultOutputForItsLength) {
  AlsaWaveBackend backend;
  ScopedWaveBackend installed(backend);
  Receiver rx;
  HWAVEIN in = nullptr;
  const WAVEFORMATEX f = MonoPcm8k();
  ASSERT_EQ(waveInOpen(&in, WAVE_MAPPER, &f, rx.Callback(), 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
  Buffers b(1, 16000);  // one second
  ASSERT_EQ(waveInPrepareHeader(in, b[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInAddBuffer(in, b[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(AlsaBeep().Beep(2000, 400), TRUE);
  const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  // At least the tone, and at most the tone and the half second more that
  // the caller ever waits for it (and room for the clock's reading): how
  // much of that half second the drain takes is the sound server's pace,
  // and a busy machine's server takes all of it.
  EXPECT_GE(held.count(), 400);
  EXPECT_LT(held.count(), 400 + 500 + 50);

  ASSERT_TRUE(rx.WaitReal([&] { return rx.CountOf(MM_WIM_DATA) == 1; }, std::chrono::seconds(2)));
  std::vector<std::int16_t> samples(8000);
  std::memcpy(samples.data(), b[0]->lpData, 16000);
  EXPECT_GT(PowerAt(samples, 2000), 100 * PowerAt(samples, 1000) + 1e4);
  waveInClose(in);
}

}  // namespace
}  // namespace wave_test
