/*
 * Turns a finished LatencyRun into JSON. LatencyJson builds the `latency` object from the run's
 * outcome, the analysis and the devices' counts, together with the limits the analysis used, and
 * LatencyRecordJson wraps it with format and program details and prints it as text. Figures that
 * do not exist come out as null and an absent analysis as an empty probe list, so the keys at the
 * top of the object stay the same whatever the outcome.
 */
#include "analysis/latency_json.h"

#include <algorithm>
#include <iterator>

#include "analysis/latency/loop_analysis.h"
#include "analysis/latency_json_object.h"
#include "analysis/latency_text.h"

#ifndef ORVENDA_VERSION
#error "ORVENDA_VERSION comes from the build"
#endif

namespace {

using nlohmann::json;

// These strings are part of the record's format, so renaming an enumerator must not change them.
// The switch has no default, which lets a compiler warn about an outcome added without a name.
const char* OutcomeName(LatencyOutcome o) {
  switch (o) {
    case LatencyOutcome::kMeasured:
      return "measured";
    case LatencyOutcome::kNoEcho:
      return "noEcho";
    case LatencyOutcome::kSoundLost:
      return "soundLost";
    case LatencyOutcome::kNoInput:
      return "noInput";
    case LatencyOutcome::kNoOutput:
      return "noOutput";
    case LatencyOutcome::kDeviceFailed:
      return "deviceFailed";
    case LatencyOutcome::kTooSlow:
      return "tooSlow";
    case LatencyOutcome::kCancelled:
      return "cancelled";
  }
  return "cancelled";
}

json Summary(const LatencySummary& s) {
  return {{"minMs", s.minMs}, {"meanMs", s.meanMs}, {"maxMs", s.maxMs}, {"stdDevMs", s.sdMs}};
}

json Device(const std::string& name, const WaveDeviceStats& s) {
  // Stops at the array's end if the text fills it with no terminator, where building a string from
  // the bare pointer would read on past it.
  const std::size_t n = std::find(s.source, s.source + sizeof s.source, '\0') - s.source;
  return {{"name", name},
          {"source", std::string(s.source, n)},
          {"periodFrames", s.periodFrames},
          {"bufferFrames", s.bufferFrames},
          {"xruns", s.xruns},
          {"stalls", s.stalls},
          {"failed", s.failed != FALSE}};
}

}  // namespace

json LatencyJson(const LatencyRun& run) {
  const LatencyResult& r = run.result;
  // Taken from the result, so a run that was not analysed reports the train LatencyResult starts
  // with.
  const ProbeTrain& train = r.train;
  // Worked back from whole frames, so it gives the spacing as played: 8640 frames at 8000 Hz are
  // 1080 ms.
  json spacings = json::array();
  for (unsigned i = 0; i < train.count; ++i)
    spacings.push_back(1000.0 * train.SpacingFrames(i) / train.probe.rate);
  json probes = json::array();
  if (run.analysed) {
    for (const LatencyProbeResult& p : r.probes) {
      // A probe with `inside` false has no position, confidence or round trip, and null keeps it
      // from being read as a zero. The sound path is a separate optional and can be missing on its
      // own.
      probes.push_back({
          {"outputFrame", p.outputFrame},
          {"captureFrame", p.inside ? json(p.captureFrame) : json(nullptr)},
          {"confidence", p.inside ? json(p.confidence) : json(nullptr)},
          {"agrees", p.agrees},
          {"disturbed", p.disturbed},
          {"used", p.used},
          {"soundPathMs", p.soundPathMs ? json(*p.soundPathMs) : json(nullptr)},
          {"roundTripMs", p.inside ? json(p.roundTripMs) : json(nullptr)},
      });
    }
  }
  // Expects the run as CLatencyEngine::Run() returns it: there the outcome has already been
  // changed if the analysis found no result, so the summaries are written only for kMeasured.
  const bool measured = run.outcome == LatencyOutcome::kMeasured;
  json soundPath = nullptr;
  // The round trip can be known without the sound path, so this has a condition of its own.
  if (measured && r.soundPathKnown) {
    soundPath = Summary(r.soundPath);
    soundPath["driftPpm"] = r.soundPathDriftPpm;
    soundPath["driftErrorPpm"] = r.soundPathDriftErrorPpm;
    soundPath["probes"] = r.soundPathUsed;
  }
  return {
      {"outcome", OutcomeName(run.outcome)},
      {"verdict", LatencyVerdict(run).str()},
      {"message", LatencyOutcomeText(run.outcome).str()},
      {"probe",
       {{"kind", "linearChirp"},
        {"rate", train.probe.rate},
        {"frames", train.probe.frames},
        {"lowHz", train.probe.lowHz},
        {"highHz", train.probe.highHz},
        {"peakDbfs", train.probe.peakDbfs},
        {"taperFrames", train.probe.taperFrames}}},
      {"train",
       {{"count", train.count}, {"leadFrames", train.leadFrames}, {"spacingsMs", spacings}}},
      {"buffers",
       {{"ms", kLatencyBufferMs},
        {"output", kLatencyOutputBuffers},
        {"input", kLatencyInputBuffers}}},
      {"threshold", kConfidenceThreshold},
      {"minimumProbes", kMinimumProbes},
      {"agreementMs", kAgreementMs},
      {"longestRoundTripMs", LongestRoundTripMs(train)},
      {"probesUsed", run.analysed ? r.used : 0},
      {"soundPath", soundPath},
      {"roundTrip", measured ? Summary(r.roundTrip) : json(nullptr)},
      {"probes", probes},
      {"devices",
       {{"input", Device(run.inputName, run.input)},
        {"output", Device(run.outputName, run.output)}}},
  };
}

std::string LatencyRecordJson(const LatencyRun& run) {
  const json out = {
      {"format", "orvenda-latency"},
      {"formatVersion", 1},
      {"program", {{"name", "Orvenda"}, {"version", ORVENDA_VERSION}}},
      {"latency", LatencyJson(run)},
  };
  // Device names may hold bytes that are not valid UTF-8; `replace` writes U+FFFD for them, where
  // the default handler would throw and lose the record.
  return out.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}
