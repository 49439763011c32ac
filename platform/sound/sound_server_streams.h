// The streams that programs have open on the sound server's default
// devices (PulseAudio, or PipeWire through its PulseAudio interface): who
// else plays to the default output or records from the default input.
//
// THREAD SAFETY: any thread; each call makes its own short connection.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

struct SoundServerStream {
  bool capture = false;     // records from the default source (else plays to the default sink)
  std::string application;  // application.name, else the stream's name
  int pid = 0;              // application.process.id (0: not said)
  bool corked = false;      // paused: it moves no sound
  std::string latency;      // PipeWire's node.latency ("256/48000"), when it says one
};

// The streams on the default sink and source, every program's (the
// caller's own included: their pid tells them apart). Null when no server
// answers within `limit` (or libpulse is not built in).
std::optional<std::vector<SoundServerStream>> QuerySoundServerStreams(
    std::chrono::milliseconds limit = std::chrono::milliseconds(500));
