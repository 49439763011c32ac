// On a PipeWire desktop the program takes PipeWire's own backend (ALSA's
// default is PipeWire's plugin there), lists the server's devices and
// knows their names.
#include <gtest/gtest.h>

#include "platform/sound/wave_backend_choice.h"

namespace {

TEST(PipeWireChoice, TheProgramTakesPipeWiresOwnBackendAndItsDevices) {
  ASSERT_EQ(ChooseWaveBackend(), WaveBackendKind::kPipeWire)
      << "ALSA's default: " << AlsaDefaultType();
  const auto devices = ListServerDevices(WaveBackendKind::kPipeWire);
  ASSERT_TRUE(devices);
  ASSERT_EQ(devices->size(), 2u);
  EXPECT_EQ((*devices)[0].name, "orvenda_null");
  EXPECT_TRUE((*devices)[0].playback);
  EXPECT_EQ((*devices)[1].description, "Monitor of Virtual sound card");
  EXPECT_TRUE((*devices)[1].capture);
  EXPECT_EQ(ServerDeviceProblem(WaveBackendKind::kPipeWire, "orvenda_null", true), "");
  EXPECT_EQ(ServerDeviceProblem(WaveBackendKind::kPipeWire, "orvenda_null", false), "");
  EXPECT_NE(ServerDeviceProblem(WaveBackendKind::kPipeWire, "orvenda_no_such_node", false), "");
  const WaveBackendChoice named = ChooseWaveBackends("orvenda_null", "");
  EXPECT_EQ(named.capture, WaveBackendKind::kPipeWire);
  EXPECT_EQ(named.playback, WaveBackendKind::kPipeWire);
}

}  // namespace
