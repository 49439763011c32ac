#include "tests/testcard/wake_floor.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

#include "platform/sound/realtime.h"

namespace testcard {

namespace {

// As far apart as a card's periods: a CPU that slept that long wakes as
// slowly as it does for a completion.
constexpr std::int64_t kSpacingNs = 10'000'000;

std::int64_t Ns(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

timespec At(std::int64_t ns) {
  return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace

std::int64_t MachineWakeFloorNs(int wakes) {
  std::vector<std::int64_t> late;
  late.reserve(static_cast<std::size_t>(std::max(wakes, 1)));
  // A thread of its own: the caller's scheduling stays as it was.
  std::thread sleeper([&] {
    MakeThreadRealtimeForSound(kSoundDevicePriority);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::int64_t due = Ns(now) + kSpacingNs;
    for (int i = 0; i < wakes; ++i, due += kSpacingNs) {
      const timespec at = At(due);
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
      }
      clock_gettime(CLOCK_MONOTONIC, &now);
      late.push_back(Ns(now) - due);
    }
  });
  sleeper.join();
  if (late.empty()) return 0;
  std::nth_element(late.begin(), late.begin() + late.size() / 2, late.end());
  return late[late.size() / 2];
}

std::int64_t TruthLagNs(std::int64_t wakeFloorNs) { return wakeFloorNs + 100'000; }

}  // namespace testcard
