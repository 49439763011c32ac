#include "app/device_list.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/exit_status.h"
#include "app/user_language.h"
#include "platform/sound/alsa_devices.h"

int ListDevices() {
  const std::vector<AlsaPcmHint> pcms = ListAlsaPcms();
  std::size_t width = 0;
  for (const AlsaPcmHint& p : pcms) width = std::max(width, p.name.size());
  for (const bool capture : {true, false}) {
    std::printf("%s\n", capture ? Tr("録音デバイス (--input-device NAME):",
                                     "Capture devices (--input-device NAME):")
                                : Tr("再生デバイス (--output-device NAME):",
                                     "Playback devices (--output-device NAME):"));
    for (const AlsaPcmHint& p : pcms) {
      if (capture ? !p.capture : !p.playback) continue;
      std::printf("  %-*s  %s\n", static_cast<int>(width), p.name.c_str(), p.description.c_str());
    }
  }
  return kExitDone;
}
