/*
 * Prints the devices that can be passed to --input-device and --output-device, capture first, then
 * playback. When a sound server's backend is chosen, its own list is printed as it comes.
 * Otherwise each ALSA PCM is probed in the direction being listed, with standard error silenced,
 * and shown only if it opens or is busy. Names and headings go to standard output, the note about
 * a server that does not answer to standard error, and the status is kExitDone either way.
 */
#include "app/device_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <vector>

#include "app/exit_status.h"
#include "app/user_language.h"
#include "platform/kernel/bounded_call.h"
#include "platform/sound/alsa_devices.h"
#include "platform/sound/wave_backend_choice.h"

namespace {

enum class Openable { kYes, kBusy, kNo, kNoAnswer };

// Whether the PCM opens in that direction as a sound card, now. A sound
// server that does not answer holds the list no longer than its bound.
Openable Probe(const std::string& name, bool capture) {
  // The lambda copies the name and the direction, so it refers to nothing in this stack frame. An
  // empty result means that the time ran out, not that the probe failed.
  const std::optional<int> err =
      CallWithin(kSoundStackAnswer, [name, capture] { return ProbeAlsaPcm(name, capture); });
  if (!err) return Openable::kNoAnswer;
  if (*err == 0) return Openable::kYes;
  // Busy is kept apart because the device exists and is still listed; any other error, a PCM that
  // is no sound card included, counts as not openable.
  return *err == -EBUSY ? Openable::kBusy : Openable::kNo;
}

// Standard error to nowhere while it lives: the libraries of some plugins
// (libjack) print their own complaints when ALSA opens them.
class QuietStderr {
 public:
  QuietStderr() : m_saved(dup(STDERR_FILENO)) {
    // Text already buffered has to go out before the descriptor is switched, or it would be lost
    // in /dev/null.
    std::fflush(stderr);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Without a saved copy the original could not be restored, so standard error is then left as
    // it is.
    if (m_saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    // Sends what was buffered during the silence to /dev/null, before the real standard error is
    // back.
    std::fflush(stderr);
    if (m_saved >= 0) {
      dup2(m_saved, STDERR_FILENO);
      close(m_saved);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  const int m_saved;
};

void Heading(bool capture) {
  std::printf("%s\n", capture ? Tr("録音デバイス (--input-device NAME):",
                                   "Capture devices (--input-device NAME):")
                              : Tr("再生デバイス (--output-device NAME):",
                                   "Playback devices (--output-device NAME):"));
}

// A sound server's devices, as its own backend opens them.
int PrintServerDevices(WaveBackendKind kind) {
  // No value means the server did not answer, an empty vector that it has no devices. Both print
  // "(none)" under each heading; only the first adds the note at the end.
  const std::optional<std::vector<SoundDeviceEntry>> devices = ListServerDevices(kind);
  std::size_t width = 0;
  for (const SoundDeviceEntry& d : devices.value_or(std::vector<SoundDeviceEntry>{}))
    width = std::max(width, d.name.size());
  for (const bool capture : {true, false}) {
    Heading(capture);
    int listed = 0;
    for (const SoundDeviceEntry& d : devices.value_or(std::vector<SoundDeviceEntry>{})) {
      if (capture ? !d.capture : !d.playback) continue;
      std::printf("  %-*s  %s\n", static_cast<int>(width), d.name.c_str(), d.description.c_str());
      ++listed;
    }
    if (listed == 0) std::printf("  %s\n", Tr("(ありません)", "(none)"));
  }
  if (!devices) {
    std::fprintf(stderr, "orvenda: %s\n",
                 Tr("サウンドサーバが応答しないため、その先のデバイスは一覧にありません。",
                    "the sound server does not answer: the devices behind it are not listed."));
  }
  return kExitDone;
}

}  // namespace

int ListDevices() {
  if (const WaveBackendKind kind = ChooseWaveBackend(); kind != WaveBackendKind::kAlsa)
    return PrintServerDevices(kind);
  const std::vector<AlsaPcmHint> pcms = ListAlsaPcms();
  // One width for both directions, so that the descriptions line up across the two lists.
  std::size_t width = 0;
  for (const AlsaPcmHint& p : pcms) width = std::max(width, p.name.size());
  bool unanswered = false;
  for (const bool capture : {true, false}) {
    Heading(capture);
    int listed = 0;
    for (const AlsaPcmHint& p : pcms) {
      if (capture ? !p.capture : !p.playback) continue;
      // Only what can be measured: a device that opens, or one another
      // program holds now.
      Openable openable;
      {
        // Redirects standard error for the whole process, so the block ends it right after the
        // probe.
        QuietStderr quiet;
        openable = Probe(p.name, capture);
      }
      // Collected over both directions so that the note is printed once, after the lists.
      unanswered = unanswered || openable == Openable::kNoAnswer;
      if (openable != Openable::kYes && openable != Openable::kBusy) continue;
      std::printf("  %-*s  %s%s\n", static_cast<int>(width), p.name.c_str(), p.description.c_str(),
                  openable == Openable::kBusy ? Tr(" (使用中)", " (in use)") : "");
      ++listed;
    }
    if (listed == 0) std::printf("  %s\n", Tr("(ありません)", "(none)"));
  }
  if (unanswered) {
    std::fprintf(stderr, "orvenda: %s\n",
                 Tr("サウンドサーバが応答しないため、その先のデバイスは一覧にありません。",
                    "the sound server does not answer: the devices behind it are not listed."));
  }
  return kExitDone;
}
