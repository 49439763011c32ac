// Which backend the program takes: the sound server's own where ALSA's
// default is that server's plugin and the server answers (PipeWire's where
// the server is PipeWire, also behind the PulseAudio plugin), else ALSA.
#include "platform/sound/wave_backend_choice.h"

#include <gtest/gtest.h>

namespace {

TEST(WaveBackendChoice, TheServersOwnOnlyWhereALSAsDefaultIsItsPluginAndItAnswers) {
  struct Case {
    const char* alsaDefaultType;
    bool pulseAnswers, pulseIsPipeWire, pipewireAnswers;
    WaveBackendKind chosen;
  };
  const Case cases[] = {
      {"pulse", true, false, false, WaveBackendKind::kPulse},
      {"pulse", false, false, false,
       WaveBackendKind::kAlsa},                            // a server that does not answer in time
      {"", true, false, false, WaveBackendKind::kAlsa},    // ALSA's default is the card's
      {"hw", true, false, false, WaveBackendKind::kAlsa},  // the user's own default
      {"orvenda_testcard", true, false, false, WaveBackendKind::kAlsa},
      // PipeWire: through its own plugin, or PulseAudio's talking to
      // PipeWire's PulseAudio server, once its own protocol answers.
      {"pipewire", false, false, true, WaveBackendKind::kPipeWire},
      {"pulse", true, true, true, WaveBackendKind::kPipeWire},
      {"pulse", true, true, false, WaveBackendKind::kPulse},
      {"pipewire", false, false, false, WaveBackendKind::kAlsa},
      // A PipeWire beside a PulseAudio (for video, say) is not the sound's.
      {"pulse", true, false, true, WaveBackendKind::kPulse},
      {"hw", false, false, true, WaveBackendKind::kAlsa},
  };
  for (const Case& c : cases) {
    SoundServerFacts facts;
    facts.alsaDefaultType = c.alsaDefaultType;
    facts.pulseAnswers = c.pulseAnswers;
    facts.pulseIsPipeWire = c.pulseIsPipeWire;
    facts.pipewireAnswers = c.pipewireAnswers;
    EXPECT_EQ(ChooseWaveBackend(facts), c.chosen)
        << c.alsaDefaultType << " " << c.pulseAnswers << c.pulseIsPipeWire << c.pipewireAnswers;
  }
  EXPECT_STREQ(WaveBackendName(WaveBackendKind::kPulse), "pulse");
  EXPECT_STREQ(WaveBackendName(WaveBackendKind::kPipeWire), "pipewire");
  EXPECT_STREQ(WaveBackendName(WaveBackendKind::kAlsa), "alsa");
}

}  // namespace
