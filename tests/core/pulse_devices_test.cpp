// The PulseAudio server's devices as the wave devices list and open them,
// on server answers made up for the test.
#include "platform/sound/pulse_devices.h"

#include <gtest/gtest.h>

namespace {

PulseServerInfo Server() {
  PulseServerInfo s;
  s.defaultSink = "usb";
  s.defaultSource = "mic";
  s.sinks = {{"hdmi", "HDMI", false}, {"usb", "USB Headset", false}};
  s.sources = {{"hdmi.monitor", "Monitor of HDMI", true}, {"mic", "Microphone", false}};
  return s;
}

std::vector<std::string> Names(const std::vector<PulseDevice>& devices) {
  std::vector<std::string> names;
  for (const PulseDevice& d : devices)
    names.push_back((d.direction == WaveDirection::kOut ? "out " : "in ") + d.name +
                    (d.isDefault ? " *" : "") + (d.monitor ? " monitor" : ""));
  return names;
}

TEST(PulseDevices, OutputsComeFirstEachDirectionsDefaultFirst) {
  EXPECT_EQ(
      Names(PulseDevices(Server())),
      (std::vector<std::string>{"out usb *", "out hdmi", "in mic *", "in hdmi.monitor monitor"}));
  PulseServerInfo none = Server();
  none.defaultSink = "gone";  // a default the server no longer has marks nothing
  none.defaultSource.clear();
  EXPECT_EQ(Names(PulseDevices(none)),
            (std::vector<std::string>{"out hdmi", "out usb", "in hdmi.monitor monitor", "in mic"}));
}

TEST(PulseDevices, ADirectionOpensTheNamedDeviceOrItsDefault) {
  const PulseServerInfo s = Server();
  EXPECT_EQ(FindPulseDevice(s, WaveDirection::kOut, "")->description, "USB Headset");
  EXPECT_EQ(FindPulseDevice(s, WaveDirection::kIn, "")->description, "Microphone");
  EXPECT_EQ(FindPulseDevice(s, WaveDirection::kIn, "hdmi.monitor")->description, "Monitor of HDMI");
  EXPECT_FALSE(FindPulseDevice(s, WaveDirection::kIn, "hdmi"));  // a sink is no input
  EXPECT_FALSE(FindPulseDevice(s, WaveDirection::kOut, "nothing"));
  PulseServerInfo empty;
  EXPECT_FALSE(FindPulseDevice(empty, WaveDirection::kOut, ""));
}

}  // namespace
