// The playback engine on ALSA's default device, which the virtual sound card
// (scripts/virtual-sound-card.sh) makes a private PulseAudio null sink that
// plays at real speed. Real time: a measurement takes about 20 seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "audio/wave_player.h"
#include "platform/sound/wave_alsa.h"
#include "tests/core/playback_fixture.h"

namespace playback_test {
namespace {

TEST(PlayerOnSoundServer, PlaysBackOneBufferEveryTwentyMilliseconds) {
  AlsaWaveBackend alsa;
  ScopedWaveBackend useAlsa(alsa);
  auto store = MakeStore();
  RecordingWindow window;
  CWavePlayer player;

  player.Start(store.get(), window.Wnd());
  ASSERT_TRUE(window.WaitFor(UWM_PLAY_DONE, std::chrono::seconds(40)));

  // The card's clock paces the completions: 1001 stamps, or at least 501
  // when it was seen to stall, 20 ms apart on average.
  const std::int32_t count = store->count;
  ASSERT_GE(count, 501);
  ASSERT_LE(count, 1001);
  const std::int32_t n = count - 1;
  const double average = static_cast<double>(store->stamps[n] - store->stamps[0]) / n;
  EXPECT_NEAR(average, 20.0, 0.5) << count << " stamps";
  RecordProperty("average", std::to_string(average));
  EXPECT_EQ(window.Of(UWM_PLAY_DONE).size(), 1u);
  EXPECT_EQ(window.Of(UWM_PROGRESS).back().wParam, static_cast<WPARAM>(count));
  player.Stop();
}

}  // namespace
}  // namespace playback_test
