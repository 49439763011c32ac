// The sound stack a real-time suite runs on. CTest registers a suite once
// per stack setup (cmake/Tests.cmake), with the stack's name as a label,
// and runs each test on a private stack of its own, started for it by the
// stack's script (tests/stacks/on-stack.sh), which sets ORVENDA_SOUND_STACK
// and ORVENDA_SOUND_SETUP. ALSA's "default" device is the stack in every
// case: the script points it there for the command it runs.
//
// A new stack is one entry in Stacks() and its line in cmake/Tests.cmake.
#pragma once

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace wave_test {

struct SoundStack {
  std::string name;
  // Set in the environment by the script that starts the stack.
  const char* runningVariable;
  const char* startedBy;
  // pcm.default.type in ALSA's configuration, where the stack is reached
  // through a configuration of its own; empty where a hook chooses it.
  std::string alsaType;
  // Device 0's names, as the wave devices report them.
  std::string inputName, outputName;
  // Device 0's names and version come from a PulseAudio server (PulseAudio
  // itself or PipeWire's).
  bool pulseServer;
};

inline const std::vector<SoundStack>& Stacks() {
  static const std::vector<SoundStack> stacks = {
      {"pulse", "ORVENDA_VIRTUAL_SOUND_CARD", "scripts/virtual-sound-card.sh", "",
       "Monitor of Virtual sound card", "Virtual sound card", true},
      {"pipewire", "ORVENDA_PIPEWIRE_SOUND_CARD", "scripts/pipewire-sound-card.sh", "pipewire",
       "Monitor of Virtual sound card", "Virtual sound card", true},
      {"testcard", "ORVENDA_TESTCARD_SOUND_CARD", "scripts/testcard-sound-card.sh",
       "orvenda_testcard", "ALSA default", "ALSA default", false},
  };
  return stacks;
}

// The stack named by ORVENDA_SOUND_STACK ("pulse" when unset), or nullptr.
inline const SoundStack* CurrentSoundStack() {
  const char* name = std::getenv("ORVENDA_SOUND_STACK");
  const std::string wanted = name && *name ? name : "pulse";
  for (const SoundStack& s : Stacks())
    if (s.name == wanted) return &s;
  return nullptr;
}

// Why the named stack cannot be tested now; empty when it can.
inline std::string SoundStackProblem() {
  const SoundStack* s = CurrentSoundStack();
  if (!s) return "ORVENDA_SOUND_STACK names no known sound stack";
  const char* running = std::getenv(s->runningVariable);
  if (!running || !*running)
    return "the " + s->name + " sound stack is not running: run the tests under " + s->startedBy;
  if (!s->alsaType.empty()) {
    snd_config_update();
    snd_config_t* type = nullptr;
    const char* value = nullptr;
    if (snd_config_search(snd_config, "pcm.default.type", &type) < 0 ||
        snd_config_get_string(type, &value) < 0 || s->alsaType != value)
      return "ALSA's default device is not of type " + s->alsaType;
  }
  return {};
}

// A test program's environment that needs its stack running: without it
// none of its tests runs (::testing::AddGlobalTestEnvironment).
class StackIsRunning : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::string problem = SoundStackProblem();
    ASSERT_TRUE(problem.empty()) << problem;
  }
};

}  // namespace wave_test
