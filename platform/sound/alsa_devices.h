// The PCM devices that ALSA knows (its name hints), for a user who picks
// one, and a check that a device can be opened now.
//
// THREAD SAFETY: any thread.
#pragma once

#include <string>
#include <vector>

struct AlsaPcmHint {
  std::string name;         // what to pass to snd_pcm_open
  std::string description;  // one line: the hint's lines joined by ", "
  bool capture = false;
  bool playback = false;
};

// Every PCM of the name hints, "default" first, then the other devices
// without a card in their name (sound servers, plugins), then each card's
// PCMs in ALSA's order. "default" is listed even where the hints leave it
// out.
std::vector<AlsaPcmHint> ListAlsaPcms();

// Opens and closes the PCM of that name and direction, without waiting:
// 0 when it opens, else ALSA's negative error code (-ENOENT: no such
// device, -EBUSY: another program holds it).
int ProbeAlsaPcm(const std::string& name, bool capture);

// ALSA's text for an error code of ProbeAlsaPcm.
std::string AlsaErrorText(int error);
