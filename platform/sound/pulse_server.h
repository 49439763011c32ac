// What the PulseAudio server says of itself: its name and version, its
// sinks and sources, and its defaults, read over a short connection of its
// own (platform/sound/pulse_query.h).
//
// THREAD SAFETY: any thread; each call makes its own connection.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "platform/sound/pulse_devices.h"

// Null when no server answers within `limit`.
std::optional<PulseServerInfo> QueryPulseServer(
    std::chrono::milliseconds limit = std::chrono::milliseconds(500));

// The devices that can be opened now, for a user who picks one (outputs
// first, each direction's default first); null when no server answers.
std::optional<std::vector<PulseDevice>> ListPulseDevices(
    std::chrono::milliseconds limit = std::chrono::milliseconds(500));
