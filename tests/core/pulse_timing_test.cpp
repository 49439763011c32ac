// The moments of a PulseAudio stream's frames from the server's timing
// report, on reports made up as the server gives them (the program's
// 8000 Hz mono stream, 2 bytes a frame).
#include "platform/sound/pulse_timing.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::microseconds;
using Steady = std::chrono::steady_clock;

const Steady::time_point kAt = Steady::time_point(std::chrono::seconds(100));

PulseTimingReport Report(std::int64_t writeIndex, std::int64_t readIndex, std::uint64_t sinkUsec,
                         std::uint64_t sourceUsec) {
  PulseTimingReport r;
  r.writeIndex = writeIndex;
  r.readIndex = readIndex;
  r.sinkUsec = sinkUsec;
  r.sourceUsec = sourceUsec;
  r.writeIndexCorrupt = r.readIndexCorrupt = false;
  return r;
}

TEST(PulseTiming, TheServersWallClockStampBecomesTheSteadyMomentItNames) {
  const Steady::time_point now = kAt;
  EXPECT_EQ(SteadyFromWall(1'000'000'000, 1'000'000'000, now), now);
  EXPECT_EQ(SteadyFromWall(1'000'000'000 - 250, 1'000'000'000, now), now - microseconds(250));
  // Read now against the two real clocks: a stamp of this very moment.
  timespec wall{};
  clock_gettime(CLOCK_REALTIME, &wall);
  const Steady::time_point steady = Steady::now();
  const auto at = SteadyFromWall(std::int64_t{wall.tv_sec} * 1'000'000 + wall.tv_nsec / 1000);
  EXPECT_LT(std::chrono::abs(at - steady), microseconds(50));
}

// Playback: the frame at the converter is what the sink took less what it
// holds; capture: what the source handed on plus what it still holds (a
// monitor's tap on its sink's mix holds nothing, whatever the sink holds).
TEST(PulseTiming, TheFrameAtTheConverterIsTheIndexLessWhatTheDeviceHolds) {
  struct Case {
    bool playback;
    std::int64_t writeIndex, readIndex;
    std::uint64_t sinkUsec, sourceUsec;
    double frame;
  };
  const Case cases[] = {
      {true, 6400, 3200, 20000, 0, 1600 - 160},  // a sink 20 ms ahead of its converter
      {true, 6400, 3200, 0, 0, 1600},            // nothing held
      {true, 320, 0, 1'893'063, 0, -15144.504},  // a sink still playing what it rendered before
      {false, 1600, 0, 0, 5000, 800 + 40},       // a source 5 ms behind
      {false, 1600, 0, 20000, 0, 800},           // a monitor of a sink 20 ms ahead
  };
  for (const Case& c : cases) {
    const PulseTimingReport r = Report(c.writeIndex, c.readIndex, c.sinkUsec, c.sourceUsec);
    const PulseStreamPoint p =
        c.playback ? PlaybackPoint(r, kAt, 2, 8000) : CapturePoint(r, kAt, 2, 8000);
    EXPECT_EQ(p.at, kAt);
    EXPECT_NEAR(p.frame, c.frame, 1e-6) << c.playback << " " << c.writeIndex;
  }
}

TEST(PulseTiming, AFramePassesTheConverterAtTheRateFromThePoint) {
  const PulseStreamPoint p{kAt, 1440};
  EXPECT_EQ(p.When(1600, 8000), kAt + microseconds(20000));
  EXPECT_EQ(p.When(1440, 8000), kAt);
  EXPECT_EQ(p.When(1439, 8000), kAt - microseconds(125));
  EXPECT_EQ(p.When(1440.5, 8000), kAt + std::chrono::nanoseconds(62500));
}

}  // namespace
