/*
 * Gathers facts about ALSA's default device and the sound servers that answer, turns them into a
 * backend kind, and builds or queries the backend of that kind. The ChooseWaveBackend without
 * arguments collects the facts under a time bound and hands them to the overload that only applies
 * the rule. ChooseWaveBackends starts from that result and may move a direction to ALSA for a
 * named device; MakeWaveBackend turns the pair into one backend or a split one. No result is kept
 * here between calls.
 */
#include "platform/sound/wave_backend_choice.h"

#include <alsa/asoundlib.h>
#include <pulse/def.h>
#include <pulse/error.h>
#include <spa/utils/result.h>

#include <cerrno>

#include "platform/kernel/bounded_call.h"
#include "platform/sound/alsa_devices.h"
#include "platform/sound/alsa_errors.h"
#include "platform/sound/pipewire_server.h"
#include "platform/sound/pulse_server.h"
#include "platform/sound/wave_alsa.h"
#include "platform/sound/wave_backend_split.h"
#include "platform/sound/wave_pipewire.h"
#include "platform/sound/wave_pulse.h"

namespace {

// How long the choice waits for each server's first answer (both within
// the bounded call's second).
constexpr std::chrono::milliseconds kServerAnswer{450};

}  // namespace

const char* WaveBackendName(WaveBackendKind kind) {
  switch (kind) {
    case WaveBackendKind::kPulse:
      return "pulse";
    case WaveBackendKind::kPipeWire:
      return "pipewire";
    case WaveBackendKind::kAlsa:
      // Leaves the switch instead of returning, so the last return also serves a value outside the
      // enumerators.
      break;
  }
  return "alsa";
}

WaveBackendKind ChooseWaveBackend(const SoundServerFacts& facts) {
  const std::string& type = facts.alsaDefaultType;
  // PipeWire also speaks PulseAudio's protocol; its own is the one that
  // gives its clock.
  const bool pipewire =
      type == "pipewire" || (type == "pulse" && facts.pulseAnswers && facts.pulseIsPipeWire);
  // The order gives a fallback: with type "pulse" on PipeWire's server whose own protocol does not
  // answer, this test fails and the next yields kPulse. With type "pipewire" and no answer, both
  // fail and ALSA is used.
  if (pipewire && facts.pipewireAnswers) return WaveBackendKind::kPipeWire;
  if (type == "pulse" && facts.pulseAnswers) return WaveBackendKind::kPulse;
  return WaveBackendKind::kAlsa;
}

std::string AlsaDefaultType() {
  SilenceAlsaErrorMessages();
  // Loading the configuration runs its hooks, PulseAudio's among them,
  // which asks the server whether it runs; the definition of "default" is
  // then followed through the references and functions that name it.
  if (snd_config_update() < 0) return {};
  // The search hands back an expanded copy that belongs to the caller, hence the snd_config_delete
  // below.
  snd_config_t* definition = nullptr;
  if (snd_config_search_definition(snd_config, "pcm", "default", &definition) < 0 || !definition)
    return {};
  std::string type;
  snd_config_t* node = nullptr;
  const char* value = nullptr;
  if (snd_config_search(definition, "type", &node) == 0 &&
      snd_config_get_string(node, &value) == 0 && value) {
    // Copied before the delete, because value points into the definition's own memory. Without a
    // string "type" the result stays empty, which the rule treats as ALSA.
    type = value;
  }
  snd_config_delete(definition);
  return type;
}

WaveBackendKind ChooseWaveBackend() {
  // The lambda captures nothing, so it holds no reference into this frame. The longest path, type
  // "pulse" on PipeWire's server, waits up to 450 + 450 = 900 ms for the two answers in turn. No
  // result from the bounded call means ALSA.
  return CallWithin(kSoundStackAnswer,
                    [] {
                      SoundServerFacts facts;
                      facts.alsaDefaultType = AlsaDefaultType();
                      if (facts.alsaDefaultType == "pulse") {
                        const std::optional<PulseServerInfo> pulse =
                            QueryPulseServer(kServerAnswer);
                        facts.pulseAnswers = pulse.has_value();
                        facts.pulseIsPipeWire =
                            pulse && pulse->serverName.find("PipeWire") != std::string::npos;
                      }
                      // Must follow the PulseAudio query, which sets pulseIsPipeWire. For other
                      // types neither server is asked and the facts stay false.
                      if (facts.alsaDefaultType == "pipewire" || facts.pulseIsPipeWire)
                        facts.pipewireAnswers = QueryPipeWireServer(kServerAnswer).has_value();
                      return ChooseWaveBackend(facts);
                    })
      .value_or(WaveBackendKind::kAlsa);
}

WaveBackendChoice ChooseWaveBackends(const std::string& captureDevice,
                                     const std::string& playbackDevice) {
  const WaveBackendKind machine = ChooseWaveBackend();
  const auto of = [machine](const std::string& name, bool capture) {
    // The cheap tests come first, so a server is asked only about a named device on a server's
    // backend. An empty problem text means that the server knows the device.
    if (machine == WaveBackendKind::kAlsa || name.empty() ||
        ServerDeviceProblem(machine, name, capture).empty())
      return machine;
    // Reached also when the server gave no answer. A name that ALSA cannot open either stays with
    // the machine's backend.
    return ProbeAlsaPcm(name, capture) >= 0 ? WaveBackendKind::kAlsa : machine;
  };
  return {of(captureDevice, true), of(playbackDevice, false)};
}

std::unique_ptr<WaveBackend> MakeWaveBackend(WaveBackendKind kind, const std::string& captureDevice,
                                             const std::string& playbackDevice) {
  if (kind == WaveBackendKind::kPulse)
    return std::make_unique<PulseWaveBackend>(
        PulseWaveBackend::Options{captureDevice, playbackDevice});
  if (kind == WaveBackendKind::kPipeWire)
    return std::make_unique<PipeWireWaveBackend>(
        PipeWireWaveBackend::Options{captureDevice, playbackDevice});
  AlsaWaveBackend::Options options;
  // An empty name leaves the default that Options itself sets for that direction.
  if (!captureDevice.empty()) options.captureDevice = captureDevice;
  if (!playbackDevice.empty()) options.playbackDevice = playbackDevice;
  // One named device turns this off for both directions, even where the other uses its default.
  options.busyIsPresent = captureDevice.empty() && playbackDevice.empty();
  return std::make_unique<AlsaWaveBackend>(options);
}

std::unique_ptr<WaveBackend> MakeWaveBackend(const WaveBackendChoice& choice,
                                             const std::string& captureDevice,
                                             const std::string& playbackDevice) {
  if (choice.capture == choice.playback)
    return MakeWaveBackend(choice.capture, captureDevice, playbackDevice);
  // Each half gets only its own direction's name; the empty one leaves the half's unused direction
  // at its default.
  return std::make_unique<SplitWaveBackend>(MakeWaveBackend(choice.capture, captureDevice, ""),
                                            MakeWaveBackend(choice.playback, "", playbackDevice));
}

std::optional<std::vector<SoundDeviceEntry>> ListServerDevices(WaveBackendKind kind) {
  if (kind == WaveBackendKind::kPipeWire) {
    const std::optional<std::vector<PipeWireDevice>> devices = ListPipeWireDevices();
    // Null means no answer, while a server without devices gives an empty list.
    if (!devices) return std::nullopt;
    std::vector<SoundDeviceEntry> list;
    for (const PipeWireDevice& d : *devices) {
      const bool in = d.direction == WaveDirection::kIn;
      list.push_back({d.name, d.description, in, !in});
    }
    return list;
  }
  if (kind != WaveBackendKind::kPulse) return std::nullopt;
  const std::optional<std::vector<PulseDevice>> devices = ListPulseDevices();
  if (!devices) return std::nullopt;
  std::vector<SoundDeviceEntry> list;
  for (const PulseDevice& d : *devices) {
    const bool in = d.direction == WaveDirection::kIn;
    list.push_back({d.name, d.description, in, !in});
  }
  return list;
}

std::string ServerDeviceProblem(WaveBackendKind kind, const std::string& name, bool capture) {
  const WaveDirection direction = capture ? WaveDirection::kIn : WaveDirection::kOut;
  if (kind == WaveBackendKind::kPipeWire) {
    const std::optional<PipeWireServerInfo> server = QueryPipeWireServer();
    if (!server) return spa_strerror(-ETIMEDOUT);
    return FindPipeWireDevice(*server, direction, name) ? std::string() : spa_strerror(-ENOENT);
  }
  // ALSA has no server to ask, so an empty text here says nothing about whether the device exists.
  if (kind != WaveBackendKind::kPulse) return {};
  const std::optional<PulseServerInfo> server = QueryPulseServer();
  if (!server) return pa_strerror(PA_ERR_TIMEOUT);
  return FindPulseDevice(*server, direction, name) ? std::string() : pa_strerror(PA_ERR_NOENTITY);
}
