/*
 * Flattens a server snapshot into one device list, and answers lookups by rebuilding and searching
 * that same list.
 */
#include "platform/sound/pulse_devices.h"

#include <algorithm>

std::vector<PulseDevice> PulseDevices(const PulseServerInfo& server) {
  std::vector<PulseDevice> all;
  for (const WaveDirection d : {WaveDirection::kOut, WaveDirection::kIn}) {
    const bool out = d == WaveDirection::kOut;
    std::vector<PulseDevice> devices;
    for (const PulseNode& n : out ? server.sinks : server.sources)
      devices.push_back({n.name, n.description, d, n.monitor, false});
    const std::string& def = out ? server.defaultSink : server.defaultSource;
    const auto it = std::find_if(devices.begin(), devices.end(),
                                 [&](const PulseDevice& x) { return x.name == def; });
    // A default name that matches no node leaves the server's order and marks nothing, so a lookup
    // with an empty name then finds nothing.
    if (it != devices.end()) {
      it->isDefault = true;
      // Moves the default to the front and keeps the others in order: A, B, C with default C
      // becomes C, A, B.
      std::rotate(devices.begin(), it, it + 1);
    }
    all.insert(all.end(), devices.begin(), devices.end());
  }
  return all;
}

std::optional<PulseDevice> FindPulseDevice(const PulseServerInfo& server, WaveDirection direction,
                                           const std::string& name) {
  for (const PulseDevice& d : PulseDevices(server)) {
    if (d.direction != direction) continue;
    if (name.empty() ? d.isDefault : d.name == name) return d;
  }
  return std::nullopt;
}
