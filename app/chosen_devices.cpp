#include "app/chosen_devices.h"

#include <cstdio>

#include "app/user_language.h"
#include "platform/sound/alsa_devices.h"

AlsaWaveBackend::Options ChosenDevices(const CommandLine& command) {
  AlsaWaveBackend::Options options;
  const auto choose = [&options](const std::string& name, bool capture) {
    if (name.empty()) return;
    (capture ? options.captureDevice : options.playbackDevice) = name;
    options.busyIsPresent = false;
    if (const int err = ProbeAlsaPcm(name, capture); err < 0) {
      std::fprintf(stderr, "orvenda: %s \"%s\": %s\n",
                   capture ? Tr("録音デバイスを開けません", "cannot open the capture device")
                           : Tr("再生デバイスを開けません", "cannot open the playback device"),
                   name.c_str(), AlsaErrorText(err).c_str());
    }
  };
  choose(command.inputDevice, true);
  choose(command.outputDevice, false);
  return options;
}
