/*
 * Lists ALSA's PCMs from its name hints and tests whether one opens as a device with its own pace.
 * The listing turns each hint into an entry, adds "default" if absent and sorts by rank. The probe
 * opens the PCM without blocking and judges it by the text of its dump.
 */
#include "platform/sound/alsa_devices.h"

#include <alsa/asoundlib.h>

#include <algorithm>

#include "platform/sound/alsa_errors.h"
#include "platform/sound/alsa_wrapper.h"

namespace {

// ALSA allocates the returned string with malloc and leaves it to the caller to free. A missing
// hint becomes an empty string.
std::string Hint(const void* hint, const char* id) {
  char* value = snd_device_name_get_hint(hint, id);
  if (!value) return {};
  std::string text(value);
  free(value);
  return text;
}

// Empty lines add no separator: "Front\n\nSpeakers\n" becomes "Front, Speakers".
std::string OneLine(std::string text) {
  std::string out;
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) {
      if (!out.empty()) out += ", ";
      out += text.substr(at, end - at);
    }
    at = end + 1;
  }
  return out;
}

// 0 "default", 1 other devices without a card, 2 a card's PCM.
int Rank(const std::string& name) {
  if (name == "default") return 0;
  // A colon marks a name with arguments: "pulse" ranks 1, "hw:0" ranks 2.
  return name.find(':') == std::string::npos ? 1 : 2;
}

}  // namespace

std::vector<AlsaPcmHint> ListAlsaPcms() {
  SilenceAlsaErrorMessages();
  std::vector<AlsaPcmHint> list;
  void** hints = nullptr;
  // Card -1 asks for all cards. On failure the null pointer skips both the loop and the free, and
  // the list still gets its "default" entry.
  if (snd_device_name_hint(-1, "pcm", &hints) < 0) hints = nullptr;
  for (void** h = hints; h && *h; ++h) {
    AlsaPcmHint pcm;
    pcm.name = Hint(*h, "NAME");
    if (pcm.name.empty()) continue;
    pcm.description = OneLine(Hint(*h, "DESC"));
    const std::string io = Hint(*h, "IOID");  // empty: both directions
    pcm.capture = io.empty() || io == "Input";
    pcm.playback = io.empty() || io == "Output";
    list.push_back(std::move(pcm));
  }
  if (hints) snd_device_name_free_hint(hints);
  // "default" is always there to pass, even where the hints leave it out.
  const bool hasDefault = std::any_of(list.begin(), list.end(),
                                      [](const AlsaPcmHint& p) { return p.name == "default"; });
  if (!hasDefault) list.push_back({"default", "Default ALSA device", true, true});
  // The sort must be stable, because equal ranks keep ALSA's order.
  std::stable_sort(list.begin(), list.end(), [](const AlsaPcmHint& a, const AlsaPcmHint& b) {
    return Rank(a.name) < Rank(b.name);
  });
  return list;
}

int ProbeAlsaPcm(const std::string& name, bool capture) {
  SilenceAlsaErrorMessages();
  snd_pcm_t* pcm = nullptr;
  const int err =
      snd_pcm_open(&pcm, name.c_str(), capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                   SND_PCM_NONBLOCK);
  if (err < 0) return err;
  const bool card = IsSoundCardDump(AlsaPcmDump(pcm));
  snd_pcm_close(pcm);
  return card ? 0 : kAlsaNotASoundCard;
}

std::string AlsaErrorText(int error) { return snd_strerror(error); }

bool IsSoundCardDump(const std::string& dump) {
  for (std::size_t at = 0; at < dump.size();) {
    std::size_t end = dump.find('\n', at);
    if (end == std::string::npos) end = dump.size();
    std::string line = dump.substr(at, end - at);
    // On a blank line the search gives npos, and the erase then empties the line.
    line.erase(0, line.find_first_not_of(" \t"));
    // Drops the seven characters of the prefix, so "Slave: Null PCM" is recognised like "Null PCM"
    // itself.
    if (line.rfind("Slave: ", 0) == 0) line.erase(0, 7);
    if (line.rfind("Null PCM", 0) == 0) return false;
    at = end + 1;
  }
  return true;
}
