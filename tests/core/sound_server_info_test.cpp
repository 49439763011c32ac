// Versions of the sound server as the capability calls report them.
#include "platform/sound/sound_server_info.h"

#include <gtest/gtest.h>

namespace {

TEST(SoundServerVersion, TakesMajorAndMinorOfTheServerItself) {
  struct Case {
    const char* name;
    const char* version;
    MMVERSION expected;
  };
  const Case cases[] = {
      {"pulseaudio", "16.1", 0x1001},
      {"pulseaudio", "16.1-rebootstrapped", 0x1001},
      {"pulseaudio", "17", 0x1100},
      {"PulseAudio (on PipeWire 1.0.5)", "15.0.0", 0x0100},  // PipeWire's own
      {"PulseAudio (on PipeWire 0.3.65)", "15.0.0", 0x0003},
      {"PulseAudio (on PipeWire)", "15.0.0", 0x0F00},  // no number: the reported one
      {"pulseaudio", "300.2", 0xFF02},                 // each part cut to a byte
      {"pulseaudio", "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ServerVersion(c.name, c.version), c.expected) << c.name << " " << c.version;
  }
}

}  // namespace
