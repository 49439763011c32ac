// The backends that the tests of a second private server run on, each with
// the kind of server it reaches: ALSA (through the pulse plugin, which
// PULSE_SERVER points at the second server) and the native PulseAudio
// backend on a PulseAudio, and the native PipeWire backend on a PipeWire. A test of a frozen or lost server is
// written once and runs on each (INSTANTIATE_TEST_SUITE_P with these).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/sound/wave_alsa.h"
#include "platform/sound/wave_pipewire.h"
#include "platform/sound/wave_pulse.h"
#include "tests/pulse/second_server.h"

namespace pulse_test {

struct ServerBackend {
  const char* name;
  ServerKind kind;
  std::unique_ptr<WaveBackend> (*make)();
};

inline std::vector<ServerBackend> ServerBackends() {
  return {
      {"AlsaOnPulseAudio", ServerKind::kPulse,
       [] { return std::unique_ptr<WaveBackend>(new AlsaWaveBackend()); }},
      {"PulseAudio", ServerKind::kPulse,
       [] { return std::unique_ptr<WaveBackend>(new PulseWaveBackend()); }},
      {"PipeWire", ServerKind::kPipeWire,
       [] { return std::unique_ptr<WaveBackend>(new PipeWireWaveBackend()); }},
  };
}

// The backend's name in what GoogleTest prints of a parameter.
inline void PrintTo(const ServerBackend& backend, std::ostream* out) { *out << backend.name; }

inline std::string ServerBackendName(const ::testing::TestParamInfo<ServerBackend>& info) {
  return info.param.name;
}

}  // namespace pulse_test
