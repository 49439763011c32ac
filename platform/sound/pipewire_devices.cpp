#include "platform/sound/pipewire_devices.h"

#include <algorithm>

namespace {

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool IsSink(const PipeWireNode& n) {
  return StartsWith(n.mediaClass, "Audio/Sink") || n.mediaClass == "Audio/Duplex";
}
bool IsSource(const PipeWireNode& n) {
  return StartsWith(n.mediaClass, "Audio/Source") || n.mediaClass == "Audio/Duplex";
}

const PipeWireNode* Named(const PipeWireServerInfo& server, const std::string& name) {
  for (const PipeWireNode& n : server.nodes)
    if (n.name == name) return &n;
  return nullptr;
}

// The devices of one direction in the server's order, without defaults.
std::vector<PipeWireDevice> OfDirection(const PipeWireServerInfo& server, WaveDirection direction) {
  std::vector<PipeWireDevice> out;
  for (const PipeWireNode& n : server.nodes) {
    if (direction == WaveDirection::kOut) {
      if (IsSink(n)) out.push_back({n.name, n.description, direction, false, false});
    } else if (IsSource(n)) {
      out.push_back({n.name, n.description, direction, false, false});
    }
  }
  if (direction == WaveDirection::kIn) {
    for (const PipeWireNode& n : server.nodes)
      if (IsSink(n) && !IsSource(n))
        out.push_back({n.name, "Monitor of " + n.description, direction, true, false});
  }
  return out;
}

// The name of a direction's default node, as the metadata or the fallback
// has it; empty when there is none.
std::string DefaultName(const PipeWireServerInfo& server, WaveDirection direction) {
  const bool out = direction == WaveDirection::kOut;
  const std::string& said = out ? server.defaultSink : server.defaultSource;
  const PipeWireNode* n = Named(server, said);
  if (n && (out ? IsSink(*n) : (IsSource(*n) || IsSink(*n)))) return said;
  for (const PipeWireNode& n : server.nodes)
    if (out ? IsSink(n) : IsSource(n)) return n.name;
  return out ? std::string() : DefaultName(server, WaveDirection::kOut);
}

}  // namespace

std::vector<PipeWireDevice> PipeWireDevices(const PipeWireServerInfo& server) {
  std::vector<PipeWireDevice> all;
  for (const WaveDirection d : {WaveDirection::kOut, WaveDirection::kIn}) {
    std::vector<PipeWireDevice> devices = OfDirection(server, d);
    const std::string def = DefaultName(server, d);
    // A node that is both a source and a sink records as a source, not as
    // its monitor; the default input is the first device of that name.
    const auto it = std::find_if(devices.begin(), devices.end(),
                                 [&](const PipeWireDevice& x) { return x.name == def; });
    if (it != devices.end()) {
      it->isDefault = true;
      std::rotate(devices.begin(), it, it + 1);
    }
    all.insert(all.end(), devices.begin(), devices.end());
  }
  return all;
}

std::optional<PipeWireDevice> FindPipeWireDevice(const PipeWireServerInfo& server,
                                                 WaveDirection direction,
                                                 const std::string& nodeName) {
  for (const PipeWireDevice& d : PipeWireDevices(server)) {
    if (d.direction != direction) continue;
    if (nodeName.empty() ? d.isDefault : d.name == nodeName) return d;
  }
  return std::nullopt;
}
