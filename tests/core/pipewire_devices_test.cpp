// The PipeWire server's devices as the wave devices see them, on servers
// made up as the registry and the "default" metadata describe them.
#include "platform/sound/pipewire_devices.h"

#include <gtest/gtest.h>

#include "platform/sound/pipewire_server.h"

namespace {

// The default sink is deliberately not the first sink, so listing it first takes a real
// reordering. The duplex node serves both directions, and the camera must appear in neither.
PipeWireServerInfo Desktop() {
  PipeWireServerInfo s;
  s.version = "0.3.65";
  s.nodes = {{"alsa_output.hdmi", "HDMI", "Audio/Sink"},
             {"alsa_output.speakers", "Speakers", "Audio/Sink"},
             {"alsa_input.mic", "Microphone", "Audio/Source"},
             {"echo_cancel", "Echo-cancel", "Audio/Duplex"},
             {"v4l2_camera", "Camera", "Video/Source"}};
  s.defaultSink = "alsa_output.speakers";
  s.defaultSource = "alsa_input.mic";
  return s;
}

// One device as a line of text, with a star for the default, so that a failed comparison prints
// readable lists.
std::string Line(const PipeWireDevice& d) {
  return std::string(d.direction == WaveDirection::kOut ? "out " : "in ") + d.name + " [" +
         d.description + "]" + (d.isDefault ? " *" : "");
}

TEST(PipeWireDevices, OutputsThenInputsEachDefaultFirstSinksAlsoThroughTheirMonitors) {
  std::vector<std::string> lines;
  for (const PipeWireDevice& d : PipeWireDevices(Desktop())) lines.push_back(Line(d));
  // After each default the others keep the server's order. The monitors follow the real inputs,
  // also in server order: the default sink's monitor gets no precedence and comes after that of
  // HDMI. The duplex node is an input already and gets no monitor.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "out alsa_output.speakers [Speakers] *",
                       "out alsa_output.hdmi [HDMI]",
                       "out echo_cancel [Echo-cancel]",
                       "in alsa_input.mic [Microphone] *",
                       "in echo_cancel [Echo-cancel]",
                       "in alsa_output.hdmi [Monitor of HDMI]",
                       "in alsa_output.speakers [Monitor of Speakers]",
                   }));
}

TEST(PipeWireDevices, TheDefaultsFollowTheMetadataElseTheFirstSinkAndSourceElseTheMonitor) {
  struct Case {
    const char* what;
    std::vector<PipeWireNode> nodes;
    std::string sink, source;  // the metadata's
    // The input is compared with its description as well, because a monitor carries its sink's
    // node name and only the description tells the two apart.
    std::string out, in;       // the devices 0: name, description
  };
  const std::vector<PipeWireNode> one = {{"null", "Virtual sound card", "Audio/Sink"}};
  // With a lone sink, input falls back to its monitor, whether or not the metadata names it. In
  // the third row the names match no node, so the first sink, HDMI, is taken although Desktop()
  // prefers the speakers.
  const Case cases[] = {
      {"a null sink that is also the default source", one, "null", "null", "null",
       "null Monitor of Virtual sound card"},
      {"no metadata yet", one, "", "", "null", "null Monitor of Virtual sound card"},
      {"metadata naming a node that went away", Desktop().nodes, "gone", "gone", "alsa_output.hdmi",
       "alsa_input.mic Microphone"},
      {"no device at all", {}, "", "", "", ""},
  };
  for (const Case& c : cases) {
    PipeWireServerInfo s;
    s.nodes = c.nodes;
    s.defaultSink = c.sink;
    s.defaultSource = c.source;
    // An empty name asks for the direction's default; the result is empty when the server has
    // nothing for that direction.
    const auto out = FindPipeWireDevice(s, WaveDirection::kOut, "");
    const auto in = FindPipeWireDevice(s, WaveDirection::kIn, "");
    EXPECT_EQ(out ? out->name : "", c.out) << c.what;
    EXPECT_EQ(in ? in->name + " " + in->description : "", c.in) << c.what;
  }
}

TEST(PipeWireDevices, ADeviceIsFoundByItsNodeNameInItsDirectionOnly) {
  const PipeWireServerInfo s = Desktop();
  // A monitor is asked for by the sink's plain node name, without a suffix; the direction alone
  // decides between the sink and its monitor.
  const auto monitor = FindPipeWireDevice(s, WaveDirection::kIn, "alsa_output.hdmi");
  ASSERT_TRUE(monitor);
  EXPECT_TRUE(monitor->monitor);
  EXPECT_EQ(monitor->description, "Monitor of HDMI");
  const auto duplex = FindPipeWireDevice(s, WaveDirection::kIn, "echo_cancel");
  ASSERT_TRUE(duplex);
  EXPECT_FALSE(duplex->monitor);
  // A node that exists is still not found in a direction it does not serve: the microphone is no
  // output, and a video source is no sound input.
  EXPECT_FALSE(FindPipeWireDevice(s, WaveDirection::kOut, "alsa_input.mic"));
  EXPECT_FALSE(FindPipeWireDevice(s, WaveDirection::kIn, "v4l2_camera"));
  EXPECT_FALSE(FindPipeWireDevice(s, WaveDirection::kOut, "no_such_node"));
}

TEST(PipeWireDevices, TheMetadataValueNamesTheNode) {
  EXPECT_EQ(DefaultNodeName(R"({"name":"orvenda_null"})"), "orvenda_null");
  // The name is found behind another member, across an array and extra spaces, so its place in the
  // object does not matter.
  EXPECT_EQ(DefaultNodeName(R"({ "other": [1, 2], "name": "alsa_output.pci" })"),
            "alsa_output.pci");
  // A value without a name, text that is not JSON and a null pointer all give the empty name,
  // which the device search above treats as no metadata yet.
  EXPECT_EQ(DefaultNodeName(R"({"nick":"x"})"), "");
  EXPECT_EQ(DefaultNodeName("not json"), "");
  EXPECT_EQ(DefaultNodeName(nullptr), "");
}

}  // namespace
