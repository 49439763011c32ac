// The moments of a PipeWire stream's frames from the server's time report,
// on reports made up as the server gives them (a 48 kHz graph, the program's
// 8000 Hz stream).
#include "platform/sound/pipewire_timing.h"

#include <gtest/gtest.h>

namespace {

PipeWireTime Report(std::int64_t delay, std::uint64_t queued, std::uint64_t buffered) {
  PipeWireTime t;
  t.nowNs = 1'000'000'000;
  t.rateNum = 1;
  t.rateDenom = 48000;
  t.delay = delay;
  t.queued = queued;
  t.buffered = buffered;
  return t;
}

TEST(PipeWireTiming, PlaybackAddsTheDelayInGraphSamplesAndWhatWaitsInStreamFrames) {
  struct Case {
    std::int64_t delay;
    std::uint64_t queued, buffered;
    bool primed;
    std::int64_t expectedNs;  // after now
  };
  const Case cases[] = {
      {0, 0, 32, true, 4'000'000},      // a null sink: the resampler's look-ahead only
      {0, 0, 32, false, 0},             // the first cycle takes the look-ahead itself
      {480, 0, 32, true, 14'000'000},   // a sink 10 ms behind its port
      {480, 80, 32, true, 24'000'000},  // and 10 ms of the stream still queued
      {1024, 0, 0, true, 21'333'333},   // a quantum of delay
  };
  for (const Case& c : cases) {
    const PipeWireTime t = Report(c.delay, c.queued, c.buffered);
    EXPECT_EQ(PlaybackPresentNs(t, 8000, c.primed) - t.nowNs, c.expectedNs)
        << c.delay << " " << c.queued << " " << c.buffered << " " << c.primed;
  }
}

TEST(PipeWireTiming, CaptureCountsTheCycleByItsFramesLessTheResamplerInGraphSamples) {
  // 85 frames delivered: the cycle's 10.625 ms, less the resampler's 172
  // graph samples (3.583 ms), less the path's delay.
  EXPECT_EQ(CaptureEndNs(Report(0, 0, 172), 8000, 85) - 1'000'000'000, 10'625'000 - 3'583'333);
  EXPECT_EQ(CaptureEndNs(Report(240, 0, 0), 8000, 160) - 1'000'000'000, 20'000'000 - 5'000'000);
}

TEST(PipeWireTiming, AReportWithoutACycleIsNotValid) {
  PipeWireTime t;
  EXPECT_FALSE(t.valid());
  EXPECT_TRUE(Report(0, 0, 0).valid());
  EXPECT_EQ(FramesNs(160, 8000), 20'000'000);
  EXPECT_EQ(FramesNs(160, 0), 0);
  EXPECT_EQ(TicksAsFrames(Report(0, 0, 0), 512, 8000), 85u);  // a 10.67 ms cycle
  EXPECT_EQ(TicksAsFrames(Report(0, 0, 0), 1024, 8000), 171u);
}

}  // namespace
