/*
 * Checks the sound devices named on the command line, then builds the wave backend from them. The
 * backend kind is chosen first, separately for recording and playback, because it decides how a
 * name is checked: a server kind by ServerDeviceProblem, ALSA by a probe. The checks only print to
 * standard error; the names go on to MakeWaveBackend unchanged, whatever was found.
 */
#include "app/chosen_devices.h"

#include <cstdio>

#include "app/user_language.h"
#include "platform/sound/alsa_devices.h"
#include "platform/sound/wave_backend_choice.h"

std::unique_ptr<WaveBackend> ChosenBackend(const CommandLine& command) {
  const WaveBackendChoice choice = ChooseWaveBackends(command.inputDevice, command.outputDevice);
  const auto check = [&choice](const std::string& name, bool capture) {
    if (name.empty()) return;
    const WaveBackendKind kind = capture ? choice.capture : choice.playback;
    if (kind != WaveBackendKind::kAlsa) {
      const std::string problem = ServerDeviceProblem(kind, name, capture);
      if (!problem.empty()) {
        std::fprintf(stderr, "orvenda: %s \"%s\": %s\n",
                     capture ? Tr("録音デバイスを開けません", "cannot open the capture device")
                             : Tr("再生デバイスを開けません", "cannot open the playback device"),
                     name.c_str(), problem.c_str());
      }
      // A name meant for a sound server must not reach the ALSA probe below.
      return;
    }
    // A result of 0 passes silently; kAlsaNotASoundCard is tested before the general negative case
    // so that it gets its own explanation.
    const int err = ProbeAlsaPcm(name, capture);
    if (err == kAlsaNotASoundCard) {
      std::fprintf(stderr, "orvenda: %s \"%s\": %s\n",
                   capture ? Tr("録音デバイスに使えません", "cannot record from")
                           : Tr("再生デバイスに使えません", "cannot play back on"),
                   name.c_str(),
                   Tr("サウンドカードではありません (音を一定の速さで受け渡さないので、"
                      "測定できません)",
                      "not a sound card: it passes sound at no pace of its own, so there is "
                      "nothing to measure"));
    } else if (err < 0) {
      std::fprintf(stderr, "orvenda: %s \"%s\": %s\n",
                   capture ? Tr("録音デバイスを開けません", "cannot open the capture device")
                           : Tr("再生デバイスを開けません", "cannot open the playback device"),
                   name.c_str(), AlsaErrorText(err).c_str());
    }
  };
  check(command.inputDevice, true);
  check(command.outputDevice, false);
  return MakeWaveBackend(choice, command.inputDevice, command.outputDevice);
}
