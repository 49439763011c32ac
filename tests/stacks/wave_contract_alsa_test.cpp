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
class StackIsRunning : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::string problem = SoundStackProblem();
    ASSERT_TRUE(problem.empty()) << problem;
  }
};
[[maybe_unused]] ::testing::Environment* const kStackIsRunning =
    ::testing::AddGlobalTestEnvironment(new StackIsRunning);

// A sanitizer's build runs the program several times slower: on a busy
// machine a device thread of normal priority (a sound server plugin's)
// then falls tens of milliseconds behind and catches up. Its runs look for
// races and memory faults; the uninstrumented build holds the timing.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

struct AlsaHarness {
  static constexpr DWORD kAtOnceMs = 50;
  static constexpr DWORD kSlackMs = kSanitized ? 40 : 12;
  static constexpr double kAverageSlackMs = kSanitized ? 2.0 : 0.5;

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
