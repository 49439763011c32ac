// The wave-device contract on the simulated sound card and the virtual clock.
#include "platform/kernel/clock.h"
#include "platform/testing/wave_sim.h"
#include "tests/wave_contract.h"

namespace wave_test {
namespace {

struct SimHarness {
  static constexpr DWORD kAtOnceMs = 0;  // nothing may take virtual time
  static constexpr DWORD kSlackMs = 0;   // nominal timing is exact

  VirtualClock clock{1000};
  ScopedClock scoped{clock};
  SimulatedSoundCard card;

  WaveBackend& Backend() { return card; }
  std::unique_ptr<WaveBackend> NoDevices() {
    auto none = std::make_unique<SimulatedSoundCard>();
    none->SetDevices(SimDirection::kIn, {});
    none->SetDevices(SimDirection::kOut, {});
    return none;
  }
  bool Wait(Receiver&, const std::function<bool()>& done, DWORD ms) {
    return clock.RunUntil(done, ms);
  }
};

using Backends = ::testing::Types<SimHarness>;
INSTANTIATE_TYPED_TEST_SUITE_P(Simulated, WaveContract, Backends);

}  // namespace
}  // namespace wave_test
