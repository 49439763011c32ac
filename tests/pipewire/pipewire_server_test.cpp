// What the private PipeWire of scripts/pipewire-sound-card.sh says of
// itself: its version and its one null sink, which is the default output
// and, through its monitor, the default input.
#include "platform/sound/pipewire_server.h"

#include <gtest/gtest.h>

#include "platform/sound/sound_server_info.h"

namespace {

TEST(PipeWireServer, TheVirtualCardIsTheDefaultOutputAndItsMonitorTheDefaultInput) {
  const std::optional<PipeWireServerInfo> server = QueryPipeWireServer();
  ASSERT_TRUE(server) << "no PipeWire server answers: run under scripts/pipewire-sound-card.sh";
  EXPECT_NE(ParseVersion(server->version), 0u) << server->version;
  EXPECT_EQ(server->defaultSink, "orvenda_null");
  const auto out = FindPipeWireDevice(*server, WaveDirection::kOut, "");
  const auto in = FindPipeWireDevice(*server, WaveDirection::kIn, "");
  ASSERT_TRUE(out);
  ASSERT_TRUE(in);
  EXPECT_EQ(out->description, "Virtual sound card");
  EXPECT_EQ(in->description, "Monitor of Virtual sound card");
  EXPECT_TRUE(in->monitor);

  // Listed for the user: the sink, and its monitor.
  const auto listed = ListPipeWireDevices();
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].description, "Virtual sound card");
  EXPECT_EQ((*listed)[1].description, "Monitor of Virtual sound card");
}

TEST(PipeWireServer, NoServerNoAnswer) {
  const char* saved = std::getenv("PIPEWIRE_RUNTIME_DIR");
  const std::string keep = saved ? saved : "";
  setenv("PIPEWIRE_RUNTIME_DIR", "/nonexistent-orvenda", 1);
  EXPECT_FALSE(QueryPipeWireServer());
  if (saved) {
    setenv("PIPEWIRE_RUNTIME_DIR", keep.c_str(), 1);
  } else {
    unsetenv("PIPEWIRE_RUNTIME_DIR");
  }
}

}  // namespace
