/*
 * Asks the sound server once for its name, version and default devices, and packs the version into
 * one number, major part in the high byte, after choosing which of the server's two texts to read
 * it from.
 */
#include "platform/sound/sound_server_info.h"

#include <algorithm>
#include <cctype>

#include "platform/sound/pulse_server.h"

MMVERSION ParseVersion(const std::string& text) {
  const auto digit = [&](std::size_t at) {
    return at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]));
  };
  std::size_t i = text.find_first_of("0123456789");
  if (i == std::string::npos) return 0;
  const auto number = [&] {
    unsigned v = 0;
    // The cut after each digit keeps v from overflowing however long the number is, while the loop
    // still consumes every digit: "300.2" gives major 255, then minor 2.
    for (; digit(i); ++i) v = std::min(255u, v * 10 + static_cast<unsigned>(text[i] - '0'));
    return v;
  };
  const unsigned major = number();
  unsigned minor = 0;
  if (i < text.size() && text[i] == '.' && digit(i + 1)) {
    ++i;
    minor = number();
  }
  return (major << 8) | minor;
}

MMVERSION ServerVersion(const std::string& serverName, const std::string& serverVersion) {
  const std::size_t at = serverName.find("PipeWire");
  if (at != std::string::npos) {
    // 8 is the length of "PipeWire", so only digits after the name count: "PulseAudio (on PipeWire
    // 1.0.5)" gives 0x0100. When nothing usable follows the name, the reported version is parsed
    // instead.
    if (const MMVERSION v = ParseVersion(serverName.substr(at + 8)); v != 0) return v;
  }
  return ParseVersion(serverVersion);
}

std::optional<SoundServerInfo> QuerySoundServer(std::chrono::milliseconds limit) {
  const std::optional<PulseServerInfo> server = QueryPulseServer(limit);
  if (!server) return std::nullopt;
  SoundServerInfo info;
  info.serverName = server->serverName;
  info.serverVersion = server->serverVersion;
  info.version = ServerVersion(info.serverName, info.serverVersion);
  if (auto sink = FindPulseDevice(*server, WaveDirection::kOut, "")) {
    info.sinkDescription = sink->description;
  }
  if (auto source = FindPulseDevice(*server, WaveDirection::kIn, "")) {
    info.sourceDescription = source->description;
  }
  return info;
}
