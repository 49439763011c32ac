// The latency analysis on made-up recordings: a loop of known delay between
// two devices of known clocks, the probe train played through it.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "analysis/latency/device_clock.h"
#include "analysis/latency/echo_locator.h"
#include "analysis/latency/loop_analysis.h"

namespace {

constexpr double kFrameNs = 125'000;  // at 8000 Hz

// The train's sound at output frame `x`, between frames too.
double TrainValue(const ProbeTrain& train, double x) {
  double v = 0;
  for (unsigned p = 0; p < train.count; ++p)
    v += ProbeValue(train.probe, x - static_cast<double>(train.StartOf(p)));
  return v;
}

// --- Locating one probe ----------------------------------------------------

// A second of capture holding the probe from `lag` frames on at `gain`, in
// white noise of `noise` RMS.
std::vector<double> Segment(const ProbeSpec& spec, double lag, double gain, double noise,
                            unsigned seed = 1) {
  std::mt19937 random(seed);
  std::normal_distribution<double> white(0, noise > 0 ? noise : 1);
  std::vector<double> s(8000);
  for (std::size_t n = 0; n < s.size(); ++n) {
    s[n] = gain * ProbeValue(spec, static_cast<double>(n) - lag);
    if (noise > 0) s[n] += white(random);
  }
  return s;
}

TEST(LatencyEcho, IsPlacedBetweenFramesWhateverItsSignAndNoise) {
  const ProbeSpec spec;
  const ProbeCorrelator correlator(ProbeWave(spec));
  struct Case {
    double lag, gain, noise, tolerance;
  };
  for (const Case& c :
       {Case{1234, 1, 0, 0.005}, Case{1234.25, 1, 0, 0.005}, Case{1234.5, 1, 0, 0.005},
        Case{3000.8, -1, 0, 0.005}, Case{37.3, 0.5, 0, 0.005}, Case{6399.6, 1, 0, 0.005},
        // -10 dB against the probe's RMS, in every frame
        Case{2222.4, 1, 2000, 0.05}, Case{2222.4, -0.1, 200, 0.05}}) {
    SCOPED_TRACE(testing::Message() << "lag " << c.lag << " gain " << c.gain);
    const std::vector<double> s = Segment(spec, c.lag, c.gain, c.noise);
    const EchoLocation at = LocateEcho(correlator, s.data(), s.size());
    ASSERT_TRUE(at.inside);
    EXPECT_NEAR(at.lag, c.lag, c.tolerance);
    EXPECT_GE(at.Confidence(), 60);
  }
}

TEST(LatencyEcho, WhatHoldsNoProbeStaysUnderTheThreshold) {
  const ProbeSpec spec;
  const ProbeCorrelator correlator(ProbeWave(spec));
  std::vector<std::pair<const char*, std::vector<double>>> cases;
  cases.emplace_back("silence", std::vector<double>(8000, 0.0));
  for (unsigned seed = 1; seed <= 5; ++seed)
    cases.emplace_back("white noise", Segment(spec, 0, 0, 3000, seed));
  std::vector<double> step(8000), impulse(8000, 0.0), ramp(8000);
  for (std::size_t n = 0; n < step.size(); ++n) {
    step[n] = n < 4000 ? -8000 : 8000;
    ramp[n] = static_cast<std::int16_t>(n * 16 + 60000);  // wraps once
  }
  impulse[3000] = 30000;
  cases.emplace_back("a step", step);
  cases.emplace_back("an impulse", impulse);
  cases.emplace_back("a ramp that wraps", ramp);
  // The probe cut by the segment's end: what the next window sees of an
  // echo later than its own window.
  cases.emplace_back("a probe's first 20 ms", Segment(spec, 7840, 1, 0));
  cases.emplace_back("a probe's last 20 ms", Segment(spec, -1440, 1, 0));
  for (const auto& [what, s] : cases) {
    const EchoLocation at = LocateEcho(correlator, s.data(), s.size());
    EXPECT_LT(at.Confidence(), kConfidenceThreshold) << what;
  }
  // A faint echo in faint noise is found: 40 dB down, the noise 20 dB
  // under it in every frame.
  const std::vector<double> faint = Segment(spec, 4321.5, 0.01, 8, 9);
  const EchoLocation at = LocateEcho(correlator, faint.data(), faint.size());
  EXPECT_GE(at.Confidence(), kConfidenceThreshold);
  EXPECT_NEAR(at.lag, 4321.5, 0.1);
}

// --- A device's clock from its readings -----------------------------------

// Readings every 80 frames of a device whose frame n passes at
// start + n * frame, each late by up to `lateNs`.
std::vector<ClockReading> Readings(double ppm, double lateNs, unsigned count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> late(0, lateNs > 0 ? lateNs : 1);
  std::vector<ClockReading> readings;
  for (unsigned k = 1; k <= count; ++k) {
    const std::uint64_t frame = k * 80;
    const double at = 5e12 + frame * kFrameNs * (1 + ppm / 1e6) + (lateNs > 0 ? late(random) : 0);
    readings.push_back({frame, static_cast<std::int64_t>(std::llround(at))});
  }
  return readings;
}

TEST(LatencyDeviceClock, TakesTheFramesMomentFromTheEarlyEdgeOfItsReadings) {
  struct Case {
    double ppm, lateNs, tolerance;
  };
  for (const Case& c : {Case{0, 0, 1}, Case{500, 0, 1}, Case{-500, 2e6, 0.15e6},
                        Case{2000, 2e6, 0.15e6}, Case{0, 10e6, 0.75e6}}) {
    SCOPED_TRACE(testing::Message() << c.ppm << " ppm, late by up to " << c.lateNs << " ns");
    const std::vector<ClockReading> readings = Readings(c.ppm, c.lateNs, 1000, 3);
    for (const double frame : {8000.0, 40000.5, 72003.25}) {
      const auto at = FrameMomentNs(readings, frame, 8000);
      ASSERT_TRUE(at) << frame;
      EXPECT_NEAR(*at, 5e12 + frame * kFrameNs * (1 + c.ppm / 1e6), c.tolerance) << frame;
    }
  }
}

TEST(LatencyDeviceClock, AStretchBeforeAStallKeepsTheRestTrue) {
  // The device stood still for 1.7 s after its first 0.1 s (a sound
  // server rendering in blocks at the start): its early readings lie
  // 1.7 s off the line of the rest.
  std::vector<ClockReading> readings = Readings(0, 2e6, 1000, 5);
  for (ClockReading& r : readings)
    if (r.frame > 800) r.atNs += 1'700'000'000;
  for (const double frame : {20000.0, 72000.0}) {
    const auto at = FrameMomentNs(readings, frame, 8000);
    ASSERT_TRUE(at) << frame;
    EXPECT_NEAR(*at, 5e12 + 1.7e9 + frame * kFrameNs, 0.15e6) << frame;
  }
  EXPECT_FALSE(FrameMomentNs(readings, 400, 8000)) << "too few readings of its stretch";
}

TEST(LatencyDeviceClock, KnowsNothingWithoutEnoughReadingsOrOnAWrongRate) {
  EXPECT_FALSE(FrameMomentNs({}, 100, 8000));
  EXPECT_FALSE(FrameMomentNs(Readings(0, 0, 7, 1), 300, 8000)) << "seven readings";
  EXPECT_FALSE(FrameMomentNs(Readings(0, 0, 1000, 1), 200000, 8000)) << "none near it";
  EXPECT_FALSE(FrameMomentNs(Readings(20000, 0, 1000, 1), 8000, 8000)) << "2 % off";
  EXPECT_TRUE(FrameMomentNs(Readings(0, 0, 1000, 1), 80, 8000));
}

// --- The whole analysis -----------------------------------------------------

// Two devices and a loop between them, as the engine would record them.
struct LoopModel {
  double delayMs = 120;
  double gain = 0.5;
  double noise = 30;  // RMS, in every frame
  double outPpm = 0, inPpm = 0;
  double readingLateNs = 2e6;  // each position reading up to this late
  double returnLateNs = 1e6;   // each capture buffer back up to this late
  double queueMs = 60;         // a buffer plays this long after it was written
  double delayDriftPpm = 0;    // the loop's delay grows this much a second
  bool clocks = true;
  std::vector<unsigned> silentProbes;  // played, but not heard
  unsigned seed = 1;
};

LoopRecording Record(const ProbeTrain& train, const LoopModel& m) {
  std::mt19937 random(m.seed);
  std::normal_distribution<double> white(0, m.noise > 0 ? m.noise : 1);
  std::uniform_real_distribution<double> unit(0, 1);
  const double out0 = 1e12, in0 = out0 - 30e6;
  const double outFrame = kFrameNs * (1 + m.outPpm / 1e6), inFrame = kFrameNs * (1 + m.inPpm / 1e6);
  const auto outAt = [&](double n) { return out0 + n * outFrame; };
  const auto inAt = [&](double n) { return in0 + n * inFrame; };
  const auto heard = [&](double x) {
    for (unsigned p : m.silentProbes) {
      const double from = static_cast<double>(train.StartOf(p));
      if (x >= from && x < from + train.SpacingFrames(p)) return false;
    }
    return true;
  };

  LoopRecording rec;
  for (std::uint64_t b = 0; b * 160 < train.Frames(); ++b)
    rec.writesNs.push_back(std::llround(outAt(b * 160.0) - m.queueMs * 1e6));
  const double end = outAt(static_cast<double>(train.Frames())) + 1.3e9;
  for (std::uint64_t n = 0; inAt(n) < end; ++n) {
    const double delayNs = m.delayMs * 1e6 + (inAt(n) - in0) * m.delayDriftPpm / 1e6;
    const double x = (inAt(n) - delayNs - out0) / outFrame;  // the output's frame then
    double v = heard(x) ? m.gain * TrainValue(train, x) : 0;
    if (m.noise > 0) v += white(random);
    rec.captured.push_back(static_cast<std::int16_t>(std::lround(v)));
    if (rec.captured.size() % 160 == 0) {
      const double at = inAt(n + 1) + unit(random) * m.returnLateNs;
      rec.returns.push_back({rec.captured.size(), std::llround(at)});
    }
  }
  while (rec.captured.size() % 160) rec.captured.pop_back();
  if (m.clocks) {
    for (std::uint64_t f = 80; f <= rec.captured.size(); f += 80) {
      rec.inClock.push_back({f, std::llround(inAt(f) + unit(random) * m.readingLateNs)});
      if (f <= train.Frames())
        rec.outClock.push_back({f, std::llround(outAt(f) + unit(random) * m.readingLateNs)});
    }
  }
  return rec;
}

TEST(LatencyAnalysis, FindsTheDelayOfTheLoopToATenthOfAMillisecond) {
  const ProbeTrain train;
  struct Case {
    double delayMs, outPpm, inPpm;
  };
  for (const Case& c : {Case{20, 0, 0}, Case{120, 500, 500}, Case{480, -500, -500},
                        // two devices of their own clocks
                        Case{120, 300, -200}, Case{600, 0, 0}}) {
    SCOPED_TRACE(testing::Message()
                 << c.delayMs << " ms, output " << c.outPpm << " ppm, input " << c.inPpm << " ppm");
    LoopModel model;
    model.seed = static_cast<unsigned>(c.delayMs + c.outPpm + 7 * c.inPpm);
    model.delayMs = c.delayMs;
    model.outPpm = c.outPpm;
    model.inPpm = c.inPpm;
    const LatencyResult r = AnalyseLoop(train, Record(train, model));
    ASSERT_EQ(r.outcome, LatencyResult::Outcome::kMeasured);
    EXPECT_EQ(r.used, train.count);
    ASSERT_TRUE(r.soundPathKnown);
    EXPECT_NEAR(r.soundPath.meanMs, c.delayMs, 0.1);
    EXPECT_LT(r.soundPath.sdMs, 0.1);
    EXPECT_LE(r.soundPath.minMs, r.soundPath.meanMs);
    EXPECT_GE(r.soundPath.maxMs, r.soundPath.meanMs);
    EXPECT_LE(std::abs(r.soundPathDriftPpm), 3 * r.soundPathDriftErrorPpm + 1);
    EXPECT_LT(r.soundPathDriftErrorPpm, 25);
    // The program waits for the queue, the loop and its capture buffer's
    // late return.
    const double frames = 160 * 1e-3 * std::max(std::abs(c.outPpm), std::abs(c.inPpm)) * 0.125;
    EXPECT_GE(r.roundTrip.minMs, model.queueMs + c.delayMs - 0.05 - frames);
    EXPECT_LE(r.roundTrip.maxMs, model.queueMs + c.delayMs + model.returnLateNs / 1e6 + 0.05);
    for (const LatencyProbeResult& p : r.probes) EXPECT_GE(p.confidence, 30);
  }
}

TEST(LatencyAnalysis, ADelayThatGrowsShowsAsTheSoundPathsDrift) {
  const ProbeTrain train;
  for (const double ppm : {-300.0, 150.0}) {
    LoopModel model;
    model.delayDriftPpm = ppm;
    const LatencyResult r = AnalyseLoop(train, Record(train, model));
    ASSERT_EQ(r.outcome, LatencyResult::Outcome::kMeasured);
    EXPECT_NEAR(r.soundPathDriftPpm, ppm, 3 * r.soundPathDriftErrorPpm + 1) << ppm;
    EXPECT_GT(std::abs(r.soundPathDriftPpm), 4 * r.soundPathDriftErrorPpm) << "told from noise";
  }
}

TEST(LatencyAnalysis, ApplicationRoundTripIsExactOnAnExactMachine) {
  const ProbeTrain train;
  LoopModel model;
  model.returnLateNs = 0;
  model.readingLateNs = 0;
  model.noise = 0;
  const LatencyResult r = AnalyseLoop(train, Record(train, model));
  ASSERT_EQ(r.outcome, LatencyResult::Outcome::kMeasured);
  EXPECT_NEAR(r.roundTrip.meanMs, 180, 0.005);
  EXPECT_LT(r.roundTrip.sdMs, 0.005);
  EXPECT_NEAR(r.soundPath.meanMs, 120, 0.005);
}

TEST(LatencyAnalysis, TooFewEchoesGiveNoNumber) {
  const ProbeTrain train;
  struct Case {
    const char* what;
    LoopModel model;
    bool measured;
    unsigned used;
  };
  LoopModel silent, four, five, late, later, noClocks;
  silent.gain = 0;
  four.silentProbes = {0, 2, 3, 5, 7, 9};
  five.silentProbes = {0, 2, 3, 5, 7};
  // Round trips past the window: 810 ms reaches no window whole; 1160 ms
  // falls into the next probe's window, at a place that changes with the
  // spacing.
  late.delayMs = 750;
  later.delayMs = 1100;
  noClocks.clocks = false;
  for (const Case& c : {Case{"silence", silent, false, 0}, Case{"four echoes", four, false, 4},
                        Case{"five echoes", five, true, 5}, Case{"810 ms", late, false, 0},
                        Case{"1160 ms", later, false, 2}, Case{"no clocks", noClocks, true, 10}}) {
    SCOPED_TRACE(c.what);
    const LatencyResult r = AnalyseLoop(train, Record(train, c.model));
    EXPECT_EQ(r.used, c.used);
    EXPECT_EQ(r.outcome,
              c.measured ? LatencyResult::Outcome::kMeasured : LatencyResult::Outcome::kNoEcho);
    EXPECT_EQ(r.probes.size(), train.count);
    if (!c.measured) {
      EXPECT_FALSE(r.soundPathKnown);
      EXPECT_EQ(r.roundTrip.meanMs, 0);
    }
  }
  // Without the devices' clocks the program's own round trip still stands.
  const LatencyResult r = AnalyseLoop(train, Record(train, noClocks));
  EXPECT_FALSE(r.soundPathKnown);
  EXPECT_NEAR(r.roundTrip.meanMs, 180, 1.1);
}

TEST(LatencyAnalysis, ADevicesTroubleLeavesOutTheProbesItFallsInto) {
  const ProbeTrain train;
  const LoopRecording clean = Record(train, LoopModel{});
  // The write of probe p's first buffer.
  const auto writeOf = [&](unsigned p) { return clean.writesNs[train.StartOf(p) / 160]; };

  // A stall seen during the lead-in, before the first probe: nothing lost.
  LoopRecording rec = clean;
  rec.troubles = {{writeOf(0) - 300'000'000, false}};
  LatencyResult r = AnalyseLoop(train, rec);
  EXPECT_EQ(r.outcome, LatencyResult::Outcome::kMeasured);
  EXPECT_EQ(r.used, 10u);

  // An underrun seen just after probe 3's window: 3 and 4 are left out.
  rec.troubles = {{writeOf(4) - 50'000'000, false}};
  r = AnalyseLoop(train, rec);
  EXPECT_EQ(r.outcome, LatencyResult::Outcome::kMeasured);
  EXPECT_EQ(r.used, 8u);
  EXPECT_TRUE(r.probes[3].disturbed && r.probes[4].disturbed);
  EXPECT_FALSE(r.probes[2].disturbed || r.probes[5].disturbed);
  EXPECT_TRUE(r.soundPathKnown);

  // An input overrun: the capture lost frames, so no later probe has a
  // sound path (the round trip stands): three before it are too few for
  // figures, seven are enough.
  rec.troubles = {{writeOf(4) - 50'000'000, true}};
  r = AnalyseLoop(train, rec);
  EXPECT_EQ(r.outcome, LatencyResult::Outcome::kMeasured);
  EXPECT_TRUE(r.probes[2].soundPathMs.has_value());
  EXPECT_FALSE(r.probes[5].soundPathMs.has_value());
  EXPECT_EQ(r.soundPathUsed, 3u);
  EXPECT_FALSE(r.soundPathKnown);
  EXPECT_NEAR(r.roundTrip.meanMs, 180, 1.1);
  rec.troubles = {{writeOf(8) - 50'000'000, true}};
  r = AnalyseLoop(train, rec);
  EXPECT_EQ(r.used, 8u);
  EXPECT_EQ(r.soundPathUsed, 7u);
  ASSERT_TRUE(r.soundPathKnown);
  EXPECT_NEAR(r.soundPath.meanMs, 120, 0.1);

  // Trouble all along: too few probes left, and it says why.
  rec.troubles.clear();
  for (unsigned p = 0; p < train.count; p += 2) rec.troubles.push_back({writeOf(p) + 100, false});
  r = AnalyseLoop(train, rec);
  EXPECT_EQ(r.outcome, LatencyResult::Outcome::kSoundLost);
  EXPECT_FALSE(r.soundPathKnown);
  EXPECT_EQ(r.roundTrip.meanMs, 0);
}

TEST(LatencyAnalysis, ACaptureCutShortLeavesTheProbesItMissedOut) {
  const ProbeTrain train;
  LoopRecording rec = Record(train, LoopModel{});
  // Six seconds: the sixth probe's echo ends at 5.85 s.
  rec.captured.resize(6 * 8000);
  while (rec.returns.back().endFrame > rec.captured.size()) rec.returns.pop_back();
  const LatencyResult r = AnalyseLoop(train, rec);
  EXPECT_EQ(r.outcome, LatencyResult::Outcome::kMeasured);
  EXPECT_EQ(r.used, 6u);
  EXPECT_NEAR(r.soundPath.meanMs, 120, 0.1);
  const LatencyResult none = AnalyseLoop(train, LoopRecording{});
  EXPECT_EQ(none.outcome, LatencyResult::Outcome::kNoEcho);
}

}  // namespace
