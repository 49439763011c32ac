// The PipeWire server's audio devices as the wave devices see them: which
// nodes can be opened in which direction, under which name, and which one
// is each direction's default. Pure: the server's answer
// (PipeWireServerInfo, platform/sound/pipewire_server.h) in, devices out.
//
// A sink is an output and, through its monitor, an input ("Monitor of"
// its description, as PipeWire's PulseAudio server names it); a source is
// an input; a duplex node is both. The defaults are those of the server's
// "default" metadata (the session manager's choice); without them, the
// first sink, and the first source or else that sink's monitor.
//
// THREAD SAFETY: pure functions.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/sound/wave_stream.h"

struct PipeWireNode {
  std::string name;         // node.name
  std::string description;  // node.description (node.nick or the name where it has none)
  std::string mediaClass;   // media.class, e.g. "Audio/Sink"
};

struct PipeWireServerInfo {
  std::string version;  // the server's, e.g. "0.3.65"
  std::vector<PipeWireNode> nodes;
  // Node names from the "default" metadata; empty where it says nothing.
  std::string defaultSink, defaultSource;
};

struct PipeWireDevice {
  std::string name;         // the node's name: what a device selection takes
  std::string description;  // what the user reads
  WaveDirection direction = WaveDirection::kOut;
  bool monitor = false;  // an input that records what a sink plays
  bool isDefault = false;
};

// Every device that can be opened, outputs first, each direction's default
// first within it.
std::vector<PipeWireDevice> PipeWireDevices(const PipeWireServerInfo& server);

// The device a direction opens: the one named `nodeName`, or the default
// where the name is empty. Nothing when there is none.
std::optional<PipeWireDevice> FindPipeWireDevice(const PipeWireServerInfo& server,
                                                 WaveDirection direction,
                                                 const std::string& nodeName);
