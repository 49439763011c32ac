// The wave-device contract on ALSA's default device, run once per sound
// stack setup (tests/stacks/sound_stack.h): the private PulseAudio of
// scripts/virtual-sound-card.sh, the private PipeWire of
// scripts/pipewire-sound-card.sh, the test card. Real time: the waits are
// bounded by the sound's own length.
#include "platform/sound/sound_server_info.h"
#include "platform/sound/wave_alsa.h"
#include "tests/stacks/sound_stack.h"
#include "tests/wave_contract.h"

namespace wave_test {
namespace {

// Every test needs its stack running; without it none runs.
[[maybe_unused]] ::testing::Environment* const kStackIsRunning =
    ::testing::AddGlobalTestEnvironment(new StackIsRunning);

struct AlsaHarness : RealTimeWaits {
  AlsaWaveBackend backend;

  WaveBackend& Backend() { return backend; }
  std::unique_ptr<WaveBackend> NoDevices() {
    return std::make_unique<AlsaWaveBackend>(
        AlsaWaveBackend::Options{"orvenda_no_such_device", "orvenda_no_such_device"});
  }
};

using Backends = ::testing::Types<AlsaHarness>;
INSTANTIATE_TYPED_TEST_SUITE_P(Alsa, WaveContract, Backends);

// Device 0 has the stack's names; behind a PulseAudio server they are the
// server's descriptions of its default source and sink, with the server's
// version.
TEST(AlsaDeviceIdentity, NamesAreTheStacksOwn) {
  const SoundStack* stack = CurrentSoundStack();
  ASSERT_TRUE(stack);
  AlsaWaveBackend backend;
  ScopedWaveBackend installed(backend);
  WAVEINCAPS in;
  WAVEOUTCAPS out;
  ASSERT_EQ(waveInGetDevCaps(0, &in, sizeof in), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutGetDevCaps(0, &out, sizeof out), MMSYSERR_NOERROR);
  EXPECT_EQ(in.szPname, stack->inputName);
  EXPECT_EQ(out.szPname, stack->outputName);
  EXPECT_NE(in.vDriverVersion, 0u);
  EXPECT_EQ(out.vDriverVersion, in.vDriverVersion);
  if (stack->pulseServer) {
    const std::optional<SoundServerInfo> server = QuerySoundServer();
    ASSERT_TRUE(server);
    EXPECT_EQ(in.vDriverVersion, ServerVersion(server->serverName, server->serverVersion));
    // The server is the stack's: PipeWire's names itself so.
    EXPECT_EQ(server->serverName.find("PipeWire") != std::string::npos, stack->name == "pipewire")
        << server->serverName;
  }
}

}  // namespace
}  // namespace wave_test
