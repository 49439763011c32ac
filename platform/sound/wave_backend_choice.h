// Which wave backend the program uses, and the devices it offers.
//
// The sound server's own backend where a sound server answers and ALSA's
// default device is that server's plugin (a desktop's sound): PipeWire's
// (platform/sound/wave_pipewire.h) where the server is PipeWire, whether
// ALSA's default is PipeWire's plugin or the PulseAudio plugin talking to
// PipeWire's PulseAudio server, and its own protocol answers; PulseAudio's
// (platform/sound/wave_pulse.h) for the PulseAudio plugin on a PulseAudio.
// Else ALSA (platform/sound/wave_alsa.h): hardware, the test card, any
// other default the user configured, and a server that does not answer in
// time. Devices named on the command line go to the chosen backend, by its
// own names (a name only ALSA knows chooses ALSA for its direction);
// --list-devices lists the chosen backend's devices.
//
// THREAD SAFETY: any thread. ChooseWaveBackend reads ALSA's configuration
// and asks the server, each bounded (platform/kernel/bounded_call.h).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sound/wave_backend.h"

enum class WaveBackendKind { kAlsa, kPulse, kPipeWire };

// "alsa", "pulse", "pipewire": as the stats name the backend.
const char* WaveBackendName(WaveBackendKind kind);

// What the rule goes by.
struct SoundServerFacts {
  // The type of ALSA's pcm.default: "pulse" (PulseAudio's plugin),
  // "pipewire" (PipeWire's); empty where it is no plugin of a type of its own.
  std::string alsaDefaultType;
  // A PulseAudio server answered (PulseAudio itself or PipeWire's), and
  // named itself PipeWire's.
  bool pulseAnswers = false;
  bool pulseIsPipeWire = false;
  // A PipeWire server answered on its own protocol.
  bool pipewireAnswers = false;
};
WaveBackendKind ChooseWaveBackend(const SoundServerFacts& facts);
// The rule applied to this machine now.
WaveBackendKind ChooseWaveBackend();
// Each direction's backend for the devices the user named (empty: none):
// the machine's, except for a name that the sound server's backend does not
// know and that ALSA opens, an ALSA device's (a user's own PCM,
// "plughw:CARD=Headset", or one that is no sound card, which the program
// then refuses as such): that direction uses ALSA.
struct WaveBackendChoice {
  WaveBackendKind capture = WaveBackendKind::kAlsa;
  WaveBackendKind playback = WaveBackendKind::kAlsa;
};
WaveBackendChoice ChooseWaveBackends(const std::string& captureDevice,
                                     const std::string& playbackDevice);

// The type of ALSA's pcm.default as its configuration resolves it for this
// process; empty where it names none.
std::string AlsaDefaultType();

// The backend with its devices: the named capture and playback devices
// (empty: the backend's defaults). Named ALSA devices that another program
// holds count as none (the window shows its no-device text). Two kinds make
// a backend of two (platform/sound/wave_backend_split.h).
std::unique_ptr<WaveBackend> MakeWaveBackend(WaveBackendKind kind, const std::string& captureDevice,
                                             const std::string& playbackDevice);
std::unique_ptr<WaveBackend> MakeWaveBackend(const WaveBackendChoice& choice,
                                             const std::string& captureDevice,
                                             const std::string& playbackDevice);

struct SoundDeviceEntry {
  std::string name;         // what --input-device and --output-device take
  std::string description;  // one line
  bool capture = false;
  bool playback = false;
};

// A sound server's devices, as its own backend opens them, for a user who
// picks one (ALSA's are its name hints, platform/sound/alsa_devices.h);
// null when the server does not answer.
std::optional<std::vector<SoundDeviceEntry>> ListServerDevices(WaveBackendKind kind);

// Why the named device of that direction cannot be used on a sound
// server's backend now, in its client library's words (libpulse's,
// libspa's); empty when it can.
std::string ServerDeviceProblem(WaveBackendKind kind, const std::string& name, bool capture);
