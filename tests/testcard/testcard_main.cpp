// The real-time tests on the test card: the private ALSA configuration is
// made before any test opens a device and removed at the end.
#include <gtest/gtest.h>

#include <memory>

#include "tests/testcard/truth_cases.h"

namespace testcard {

namespace {
std::unique_ptr<PrivateAlsa> g_alsa;
}

PrivateAlsa& Alsa() { return *g_alsa; }

class AlsaEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    g_alsa = std::make_unique<PrivateAlsa>(AllCards(), "zero_period_jitter2ms");
  }
  void TearDown() override { g_alsa.reset(); }
};

}  // namespace testcard

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new testcard::AlsaEnvironment);
  return RUN_ALL_TESTS();
}
