// The wave-device contract on the native PipeWire backend, on the private
// PipeWire of scripts/pipewire-sound-card.sh (in either of its setups), and
// the names its device 0 has there. Real time: the waits are bounded by the
// sound's own length.
#include "platform/sound/pipewire_server.h"
#include "platform/sound/sound_server_info.h"
#include "platform/sound/wave_pipewire.h"
#include "tests/stacks/sound_stack.h"
#include "tests/wave_contract.h"

namespace wave_test {
namespace {

// Every test needs the PipeWire stack running; without it none runs.
[[maybe_unused]] ::testing::Environment* const kStackIsRunning =
    ::testing::AddGlobalTestEnvironment(new StackIsRunning);

struct PipeWireHarness : RealTimeWaits {
  PipeWireWaveBackend backend;

  WaveBackend& Backend() { return backend; }
  std::unique_ptr<WaveBackend> NoDevices() {
    return std::make_unique<PipeWireWaveBackend>(
        PipeWireWaveBackend::Options{"orvenda_no_such_node", "orvenda_no_such_node"});
  }
};

using Backends = ::testing::Types<PipeWireHarness>;
INSTANTIATE_TYPED_TEST_SUITE_P(PipeWire, WaveContract, Backends);

// Device 0 has the server's names: its default sink's description, and for
// input that sink's monitor; the version is the server's; the stats say who
// measured what.
TEST(PipeWireDeviceIdentity, NamesAreTheServersOwn) {
  const SoundStack* stack = CurrentSoundStack();
  ASSERT_TRUE(stack);
  PipeWireWaveBackend backend;
  ScopedWaveBackend installed(backend);
  WAVEINCAPS in;
  WAVEOUTCAPS out;
  ASSERT_EQ(waveInGetDevCaps(0, &in, sizeof in), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutGetDevCaps(0, &out, sizeof out), MMSYSERR_NOERROR);
  EXPECT_EQ(in.szPname, stack->inputName);
  EXPECT_EQ(out.szPname, stack->outputName);
  const std::optional<PipeWireServerInfo> server = QueryPipeWireServer();
  ASSERT_TRUE(server);
  EXPECT_NE(in.vDriverVersion, 0u);
  EXPECT_EQ(in.vDriverVersion, ParseVersion(server->version));
  EXPECT_EQ(out.vDriverVersion, in.vDriverVersion);

  const std::optional<WaveDeviceStats> stats = OutputStatsOfDeviceZero();
  ASSERT_TRUE(stats) << "device 0 opens, answers for its stats and closes";
  EXPECT_STREQ(stats->backend, "pipewire");
  EXPECT_STREQ(stats->source, "pipewire: orvenda_null");
}

// A device named by its node name is that node, in its direction only.
TEST(PipeWireDeviceIdentity, ANamedNodeIsOpenedByItsName) {
  PipeWireWaveBackend named(PipeWireWaveBackend::Options{"orvenda_null", "orvenda_null"});
  ScopedWaveBackend installed(named);
  WAVEINCAPS in;
  ASSERT_EQ(waveInGetDevCaps(0, &in, sizeof in), MMSYSERR_NOERROR);
  EXPECT_STREQ(in.szPname, "Monitor of Virtual sound card");
  Receiver rx;
  HWAVEIN device = nullptr;
  const WAVEFORMATEX f = MonoPcm8k();
  ASSERT_EQ(waveInOpen(&device, WAVE_MAPPER, &f, rx.Callback(), 0, CALLBACK_THREAD),
            MMSYSERR_NOERROR);
  Buffers b(2, 320);
  for (int i = 0; i < b.Count(); ++i) {
    ASSERT_EQ(waveInPrepareHeader(device, b[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(device, b[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  ASSERT_EQ(waveInStart(device), MMSYSERR_NOERROR);
  EXPECT_TRUE(rx.WaitReal([&] { return rx.CountOf(MM_WIM_DATA) == 2; }, std::chrono::seconds(2)));
  EXPECT_EQ(waveInReset(device), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(device), MMSYSERR_NOERROR);

  PipeWireWaveBackend wrong(PipeWireWaveBackend::Options{"orvenda_null", "orvenda_no_such_node"});
  ScopedWaveBackend installWrong(wrong);
  EXPECT_EQ(waveOutGetNumDevs(), 0u);
  HWAVEOUT out = nullptr;
  EXPECT_EQ(waveOutOpen(&out, WAVE_MAPPER, &f, rx.Callback(), 0, CALLBACK_THREAD),
            MMSYSERR_BADDEVICEID);
}

}  // namespace
}  // namespace wave_test
