#include "platform/sound/wave_device_identity.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <fstream>

#include "platform/sound/sound_server_info.h"

namespace {

// The ALSA driver's version as the kernel reports it ("... Driver Version
// k6.1.0."), else the library's.
MMVERSION AlsaDriverVersion() {
  std::ifstream file("/proc/asound/version");
  std::string line;
  if (file && std::getline(file, line)) {
    const std::size_t at = line.find("Version");
    if (at != std::string::npos) {
      if (const MMVERSION v = ParseVersion(line.substr(at)); v != 0) return v;
    }
  }
  return ParseVersion(snd_asoundlib_version());
}

// The card behind the PCM, when it is one (-1 for a plugin such as a sound
// server's, or when it cannot be opened), and its name.
int CardOf(const std::string& pcmName, bool input, std::string* cardName) {
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, pcmName.c_str(), input ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                   SND_PCM_NONBLOCK) < 0) {
    return -1;
  }
  snd_pcm_info_t* info;
  snd_pcm_info_alloca(&info);
  int card = -1;
  if (snd_pcm_info(pcm, info) == 0) card = snd_pcm_info_get_card(info);
  snd_pcm_close(pcm);
  if (card >= 0) {
    char* name = nullptr;
    if (snd_card_get_name(card, &name) == 0 && name) {
      *cardName = name;
      free(name);
    }
  }
  return card;
}

}  // namespace

WaveDeviceIdentity IdentifyAlsaDevice(const std::string& pcmName, bool input) {
  std::string cardName;
  const int card = CardOf(pcmName, input, &cardName);
  // Only the PCMs that lead to the sound server are named by it; any other
  // plugin a user chose is named by its own PCM name.
  const bool serverPcm = pcmName == "default" || pcmName == "pulse" || pcmName == "pipewire";
  if (card < 0 && serverPcm) {
    if (auto server = QuerySoundServer()) {
      const std::string& description = input ? server->sourceDescription : server->sinkDescription;
      if (!description.empty()) return {description, server->version};
    }
  }
  if (cardName.empty()) cardName = "ALSA " + pcmName;
  return {cardName, AlsaDriverVersion()};
}
