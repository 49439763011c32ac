// The wave-device contract on ALSA's default device, which the virtual
// sound card (scripts/virtual-sound-card.sh) makes a private PulseAudio null
// sink. Real time: the waits are bounded by the sound's own length.
#include "platform/wave_alsa.h"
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

}  // namespace
}  // namespace wave_test
