// The wave-device contract on ALSA's default device, which the virtual
// sound card (scripts/virtual-sound-card.sh) makes a private PulseAudio null
// sink. Real time: the waits are bounded by the sound's own length.
#include "platform/sound/sound_server_info.h"
#include "platform/sound/wave_alsa.h"
#include "tests/wave_contract.h"

namespace wave_test {
namespace {

struct AlsaHarness {
  static constexpr DWORD kAtOnceMs = 50;
  static constexpr DWORD kSlackMs = 12;

  AlsaWaveBackend backend;

  WaveBackend& Backend() { return backend; }
  std::unique_ptr<WaveBackend> NoDevices() {
    return std::make_unique<AlsaWaveBackend>(
        AlsaWaveBackend::Options{"orvenda_no_such_device", "orvenda_no_such_device"});
  }
  bool Wait(Receiver& rx, const std::function<bool()>& done, DWORD ms) {
    return rx.WaitReal(done, std::chrono::milliseconds(ms));
  }
};

using Backends = ::testing::Types<AlsaHarness>;
INSTANTIATE_TYPED_TEST_SUITE_P(Alsa, WaveContract, Backends);

// Device 0 is what the sound server calls its default source and sink, with
// the server's version.
TEST(AlsaDeviceIdentity, NamesAreTheSoundServersDescriptions) {
  const std::optional<SoundServerInfo> server = QuerySoundServer();
  ASSERT_TRUE(server);
  AlsaWaveBackend backend;
  WAVEINCAPS in;
  WAVEOUTCAPS out;
  ASSERT_EQ(backend.InGetDevCaps(0, &in, sizeof in), MMSYSERR_NOERROR);
  ASSERT_EQ(backend.OutGetDevCaps(0, &out, sizeof out), MMSYSERR_NOERROR);
  EXPECT_STREQ(in.szPname, "Monitor of Virtual sound card");
  EXPECT_STREQ(out.szPname, "Virtual sound card");
  EXPECT_EQ(in.vDriverVersion, ServerVersion(server->serverName, server->serverVersion));
  EXPECT_NE(in.vDriverVersion, 0u);
  EXPECT_EQ(out.vDriverVersion, in.vDriverVersion);
}

}  // namespace
}  // namespace wave_test
