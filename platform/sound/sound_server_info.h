// What the desktop's sound server (PulseAudio, or PipeWire through its
// PulseAudio interface) says about itself and its default devices, for the
// device names and versions of the wave devices.
//
// THREAD SAFETY: any thread; each call makes its own short connection.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/sound/wave_api.h"

struct SoundServerInfo {
  std::string serverName;         // e.g. "pulseaudio", "PulseAudio (on PipeWire 1.0.5)"
  std::string serverVersion;      // as the server reports it
  MMVERSION version = 0;          // of the server itself: PipeWire's own when it is PipeWire
  std::string sinkDescription;    // of the default sink
  std::string sourceDescription;  // of the default source
};

// Null when no server answers within `limit` (or libpulse is not built in).
std::optional<SoundServerInfo> QuerySoundServer(
    std::chrono::milliseconds limit = std::chrono::milliseconds(500));

// "16.1" gives 0x1001; the first two numbers found, each cut to 0..255.
// 0 when there is no number.
MMVERSION ParseVersion(const std::string& text);
// The version of the server itself: PipeWire's own version when the name
// says the server is PipeWire, else the reported one.
MMVERSION ServerVersion(const std::string& serverName, const std::string& serverVersion);
