// Which backend the program takes: the sound server's own where ALSA's
// default is that server's plugin and the server answers, else ALSA.
#include "platform/sound/wave_backend_choice.h"

#include <gtest/gtest.h>

namespace {

TEST(WaveBackendChoice, TheServersOwnOnlyWhereALSAsDefaultIsItsPluginAndItAnswers) {
  struct Case {
    const char* alsaDefaultType;
    bool pulseAnswers;
    WaveBackendKind chosen;
  };
  const Case cases[] = {
      {"pulse", true, WaveBackendKind::kPulse},
      {"pulse", false, WaveBackendKind::kAlsa},  // a server that does not answer in time
      {"", true, WaveBackendKind::kAlsa},        // ALSA's default is the card's
      {"hw", true, WaveBackendKind::kAlsa},      // the user's own default
      {"orvenda_testcard", true, WaveBackendKind::kAlsa},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseWaveBackend(c.alsaDefaultType, c.pulseAnswers), c.chosen)
        << c.alsaDefaultType << " " << c.pulseAnswers;
  }
  EXPECT_STREQ(WaveBackendName(WaveBackendKind::kPulse), "pulse");
  EXPECT_STREQ(WaveBackendName(WaveBackendKind::kAlsa), "alsa");
}

}  // namespace
