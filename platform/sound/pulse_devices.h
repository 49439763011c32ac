// The PulseAudio server's devices as the wave devices see them: its sinks
// (outputs), its sources, monitors of sinks among them (inputs), under the
// server's own names, with each direction's default. Pure: the server's
// answer (PulseServerInfo, platform/sound/pulse_server.h) in, devices out.
//
// THREAD SAFETY: pure functions.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/sound/wave_stream.h"

struct PulseNode {
  std::string name;         // the sink's or source's name
  std::string description;  // what the user reads
  bool monitor = false;     // a source that records what a sink plays
};

struct PulseServerInfo {
  std::string serverName;                  // e.g. "pulseaudio", "PulseAudio (on PipeWire 1.0.5)"
  std::string serverVersion;               // as the server reports it
  std::string defaultSink, defaultSource;  // names; empty where it has none
  std::vector<PulseNode> sinks, sources;   // in the server's order
};

struct PulseDevice {
  std::string name;  // what a device selection takes
  std::string description;
  WaveDirection direction = WaveDirection::kOut;
  bool monitor = false;
  bool isDefault = false;
};

// Every device, outputs first, each direction's default first within it.
std::vector<PulseDevice> PulseDevices(const PulseServerInfo& server);

// The device a direction opens: the one named `name`, or the default where
// the name is empty. Nothing when there is none.
std::optional<PulseDevice> FindPulseDevice(const PulseServerInfo& server, WaveDirection direction,
                                           const std::string& name);
