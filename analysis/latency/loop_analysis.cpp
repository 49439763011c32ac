/*
 * Measures the delay of a loop from output to capture by finding each probe's echo in the
 * recording. A first pass over the probes turns the write time into a window of capture frames,
 * locates the echo there and converts its place back into a round trip and, with both device
 * clocks, a sound path. Only then can the median round trip be taken, which decides the probes
 * that agree and are used. The last pass collects the used ones for the outcome, the summaries and
 * the drift. The helpers between frames and time need the capture returns in ascending order.
 */
#include "analysis/latency/loop_analysis.h"

#include <algorithm>
#include <cmath>

#include "analysis/latency/echo_locator.h"

namespace {

// LongestRoundTripMs takes off the same 50 ms, so the two must change together.
constexpr double kBeforeMs = 50;  // the window opens before the write
// A device's trouble disturbs a probe from this long before its write to
// this long after its window.
constexpr double kTroubleBeforeNs = 100e6, kTroubleAfterNs = 600e6;

// The moment the program had capture frame `frame`: its buffer's return,
// less the frames after it in that buffer.
double MomentOfCaptureFrame(const LoopRecording& rec, double frame) {
  // Finds the buffer that holds the frame; a frame equal to endFrame belongs to the next one. At
  // 8000 Hz, with a buffer that ends at frame 320 and returned at 1.000 s, frame 240 gives 0.990
  // s. Past the last return the last buffer's time is extended forward. The returns must not be
  // empty.
  const auto it = std::upper_bound(
      rec.returns.begin(), rec.returns.end(), frame,
      [](double f, const CaptureReturn& r) { return f < static_cast<double>(r.endFrame); });
  const CaptureReturn& r = it == rec.returns.end() ? rec.returns.back() : *it;
  return static_cast<double>(r.atNs) - (static_cast<double>(r.endFrame) - frame) * 1e9 / rec.rate;
}

// The first capture frame the program had at `atNs` or later, by the same
// account; past the end when none.
std::size_t CaptureFrameAt(const LoopRecording& rec, double atNs) {
  // Inverse of MomentOfCaptureFrame, but held within the buffer found. If frames 160 to 320
  // returned at 1.000 s at 8000 Hz, 0.990 s gives frame 240. After a late return, 0.970 s would
  // give frame 80, which the clamp raises to 160, since the earlier frames came back with an
  // earlier buffer.
  const auto it = std::lower_bound(rec.returns.begin(), rec.returns.end(), atNs,
                                   [](const CaptureReturn& r, double t) { return r.atNs < t; });
  if (it == rec.returns.end()) return rec.captured.size();
  const double begin = it == rec.returns.begin() ? 0.0 : static_cast<double>((it - 1)->endFrame);
  const double end = static_cast<double>(it->endFrame);
  const double frame = end - (static_cast<double>(it->atNs) - atNs) * rec.rate / 1e9;
  return static_cast<std::size_t>(std::clamp(std::ceil(frame), begin, end));
}

LatencySummary Summarise(const std::vector<double>& ms) {
  LatencySummary s;
  if (ms.empty()) return s;
  s.minMs = *std::min_element(ms.begin(), ms.end());
  s.maxMs = *std::max_element(ms.begin(), ms.end());
  double sum = 0;
  for (double v : ms) sum += v;
  s.meanMs = sum / ms.size();
  double square = 0;
  for (double v : ms) square += (v - s.meanMs) * (v - s.meanMs);
  // The sample deviation, divided by n - 1: 10 and 12 give about 1.41. A single value gives 0
  // instead of a division by zero.
  s.sdMs = ms.size() > 1 ? std::sqrt(square / (ms.size() - 1)) : 0;
  return s;
}

// The least-squares slope of y over x, and its standard error (0 with
// fewer than three points).
struct Slope {
  double slope = 0, error = 0;
};
Slope SlopeOf(const std::vector<double>& x, const std::vector<double>& y) {
  Slope s;
  const std::size_t n = x.size();
  if (n < 2) return s;
  double mx = 0, my = 0;
  for (std::size_t i = 0; i < n; ++i) mx += x[i], my += y[i];
  mx /= n;
  my /= n;
  double sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sxx += (x[i] - mx) * (x[i] - mx);
    sxy += (x[i] - mx) * (y[i] - my);
  }
  if (sxx <= 0) return s;
  s.slope = sxy / sxx;
  // Two points lie exactly on their line, and n - 2 would be 0 in the division below.
  if (n < 3) return s;
  double residuals = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double r = y[i] - my - s.slope * (x[i] - mx);
    residuals += r * r;
  }
  s.error = std::sqrt(residuals / static_cast<double>(n - 2) / sxx);
  return s;
}

// Takes a copy, since it sorts, and needs at least one value. 10, 12, 30, 11 give (11 + 12) / 2 =
// 11.5.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

double LongestRoundTripMs(const ProbeTrain& train) {
  // What is left of the shortest spacing once the probe's own length and the lead before the write
  // are taken off. A window so ends 50 ms before the earliest next write, just where the next
  // window opens, and does not reach into it.
  return ProbeTrain::kShortestSpacingMs - 1000.0 * train.probe.frames / train.probe.rate -
         kBeforeMs;
}

LatencyResult AnalyseLoop(const ProbeTrain& train, const LoopRecording& rec) {
  LatencyResult result;
  result.train = train;
  result.threshold = kConfidenceThreshold;
  result.minimumProbes = kMinimumProbes;
  result.agreementMs = kAgreementMs;
  result.longestRoundTripMs = LongestRoundTripMs(train);
  const ProbeCorrelator correlator(ProbeWave(train.probe));
  const std::vector<double> capture(rec.captured.begin(), rec.captured.end());
  const double frameNs = 1e9 / rec.rate;

  for (unsigned p = 0; p < train.count; ++p) {
    // Added before any of the skips below, so that probes[p] is probe p; a skipped one keeps
    // inside false and is not used.
    LatencyProbeResult& probe = result.probes.emplace_back();
    probe.outputFrame = train.StartOf(p);
    const std::uint64_t buffer = probe.outputFrame / rec.bufferFrames;
    // The run may have ended before this buffer was written, and the helpers need at least one
    // return.
    if (buffer >= rec.writesNs.size() || rec.returns.empty()) continue;
    // The write's time, moved on by the probe's place in its buffer. With 160-frame buffers at
    // 8000 Hz, frame 400 is in buffer 2 at offset 80, so 10 ms are added.
    const double writtenNs = static_cast<double>(rec.writesNs[buffer]) +
                             static_cast<double>(probe.outputFrame % rec.bufferFrames) * frameNs;
    const std::size_t from = CaptureFrameAt(rec, writtenNs - kBeforeMs * 1e6);
    // The probe's length is added so that an echo that begins at the longest round trip still fits
    // whole. The sum may pass the end of the capture, hence the limit.
    const std::size_t to = std::min(
        CaptureFrameAt(rec, writtenNs + result.longestRoundTripMs * 1e6) + train.probe.frames,
        capture.size());
    // Also keeps the unsigned to - from below from wrapping.
    if (to <= from) continue;
    const EchoLocation at = LocateEcho(correlator, capture.data() + from, to - from);
    if (!at.inside) continue;
    probe.inside = true;
    probe.captureFrame = static_cast<double>(from) + at.lag;
    probe.confidence = at.Confidence();
    probe.roundTripMs = (MomentOfCaptureFrame(rec, probe.captureFrame) - writtenNs) / 1e6;
    const double windowEndNs =
        writtenNs + (result.longestRoundTripMs + 1000.0 * train.probe.frames / rec.rate) * 1e6;
    bool framesLost = false;
    for (const DeviceTrouble& t : rec.troubles) {
      const double at = static_cast<double>(t.atNs);
      if (at >= writtenNs - kTroubleBeforeNs && at <= windowEndNs + kTroubleAfterNs)
        probe.disturbed = true;
      // Unlike the test above, this has no lower bound in time: once frames are lost, capture
      // frame numbers no longer match the device's for later probes either. Those lose their sound
      // path but may still count for the round trip.
      if (t.framesLost && at <= windowEndNs + kTroubleAfterNs) framesLost = true;
    }
    const auto in = FrameMomentNs(rec.inClock, probe.captureFrame, rec.rate);
    const auto out = FrameMomentNs(rec.outClock, static_cast<double>(probe.outputFrame), rec.rate);
    if (in && out && !framesLost) probe.soundPathMs = (*in - *out) / 1e6;
  }

  std::vector<double> confident;
  for (const LatencyProbeResult& probe : result.probes)
    if (probe.inside && !probe.disturbed && probe.confidence >= kConfidenceThreshold)
      confident.push_back(probe.roundTripMs);
  if (!confident.empty()) {
    const double median = Median(confident);
    for (LatencyProbeResult& probe : result.probes) {
      // Set for disturbed or faint probes too, so agreeing alone does not make a probe used. With
      // no confident probe there is no median, and both flags stay false.
      probe.agrees = probe.inside && std::abs(probe.roundTripMs - median) <= kAgreementMs;
      probe.used = probe.agrees && !probe.disturbed && probe.confidence >= kConfidenceThreshold;
    }
  }

  std::vector<double> soundPath, roundTrip, atS;
  for (const LatencyProbeResult& probe : result.probes) {
    if (!probe.used) continue;
    ++result.used;
    roundTrip.push_back(probe.roundTripMs);
    // A probe without a sound path still counts for the round trip, so soundPathUsed may be less
    // than used.
    if (!probe.soundPathMs) continue;
    ++result.soundPathUsed;
    soundPath.push_back(*probe.soundPathMs);
    // The drift's x axis is the probe's place in the output in seconds, in step with soundPath.
    atS.push_back(static_cast<double>(probe.outputFrame) / rec.rate);
  }
  const bool disturbed = std::any_of(result.probes.begin(), result.probes.end(),
                                     [](const LatencyProbeResult& p) { return p.disturbed; });
  // Too few used probes give no figures; a disturbed probe among them only changes the reason
  // reported.
  if (result.used < kMinimumProbes) {
    result.outcome =
        disturbed ? LatencyResult::Outcome::kSoundLost : LatencyResult::Outcome::kNoEcho;
  } else {
    result.outcome = LatencyResult::Outcome::kMeasured;
    result.roundTrip = Summarise(roundTrip);
    // The sound path needs the minimum for itself: a run can have a round trip and no sound path.
    result.soundPathKnown = result.soundPathUsed >= kMinimumProbes;
    if (result.soundPathKnown) {
      result.soundPath = Summarise(soundPath);
      const Slope drift = SlopeOf(atS, soundPath);
      result.soundPathDriftPpm = drift.slope * 1000;  // ms per s to µs per s
      result.soundPathDriftErrorPpm = drift.error * 1000;
    }
  }
  return result;
}
