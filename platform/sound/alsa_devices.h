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
// 0 when it opens and is a sound card, kAlsaNotASoundCard when it opens but
// passes sound at no pace (IsSoundCardDump), else ALSA's negative error
// code (-ENOENT: no such device, -EBUSY: another program holds it).
inline constexpr int kAlsaNotASoundCard = 1;
int ProbeAlsaPcm(const std::string& name, bool capture);

// ALSA's text for an error code of ProbeAlsaPcm.
std::string AlsaErrorText(int error);

// Whether the PCM that `dump` describes (AlsaPcmDump, snd_pcm_dump) is a device with a
// clock of its own: a card, a sound server, a plugin over one. Not when
// ALSA's null plugin is in its chain ("null", "file:NAME" with no slave of
// its own): it takes and gives sound as fast as it is asked, so a
// measurement on it measures nothing.
bool IsSoundCardDump(const std::string& dump);
