// What the PipeWire server says of itself: its version, its audio nodes
// and the defaults of its "default" metadata, read over a short connection
// of its own (registry, metadata, two round trips).
//
// THREAD SAFETY: any thread; each call makes its own connection.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/sound/pipewire_devices.h"

// Null when no PipeWire server answers within `limit`.
std::optional<PipeWireServerInfo> QueryPipeWireServer(
    std::chrono::milliseconds limit = std::chrono::milliseconds(500));

// The devices that can be opened now, for a user who picks one (outputs
// first, each direction's default first); null when no server answers.
std::optional<std::vector<PipeWireDevice>> ListPipeWireDevices(
    std::chrono::milliseconds limit = std::chrono::milliseconds(500));

// The value of a "default" metadata entry: the node name in
// {"name":"..."}; empty when the value holds none.
std::string DefaultNodeName(const char* json);
