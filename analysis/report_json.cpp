/*
 * Builds the JSON text of a RunRecord from small helpers that each return one piece of the tree.
 * RunRecordJson joins them: Device describes each direction's device, Direction gives its stamps
 * and figures, and Disturbances lists the disturbances. Most values that are not known are written
 * as null so that their keys stay in place, while jitterMs and latency are left out when their
 * pointers are null. Nothing is kept between calls.
 */
#include "analysis/report_json.h"

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>

#include "analysis/latency_json_object.h"
#include "analysis/quality_rating.h"
#include "analysis/system_json.h"

#ifndef ORVENDA_VERSION
#error "ORVENDA_VERSION comes from the build"
#endif

namespace {

using nlohmann::json;

// The report's number formats: "%f" for the summary, "%2f" for the jitter
// line (which print alike).
std::string AsReported(float value) {
  // The result is text with six decimals, so 12.5 is stored as the string "12.500000", not as a
  // JSON number.
  CString text;
  text.Format("%f", static_cast<double>(value));
  return text.str();
}

json Interval(const TimingInterval& i) { return {{"index", i.index}, {"us", i.us}}; }

json Figures(const TimingFigures& f) {
  json gaps = json::array();
  for (const TimingInterval& g : f.gaps) gaps.push_back(Interval(g));
  // The rate error is null unless rateKnown is set, so a reader can tell an unknown rate from an
  // error of 0. Both branches are wrapped in json because a conditional needs one common type.
  json out = {
      {"intervals", f.intervals},
      {"minUs", f.minUs},
      {"maxUs", f.maxUs},
      {"meanUs", f.meanUs},
      {"stdDevUs", f.stdDevUs},
      {"medianUs", f.medianUs},
      {"p99Us", f.p99Us},
      {"p999Us", f.p999Us},
      {"longestGap", Interval(f.longestGap)},
      {"longestBurst", {{"buffers", f.longestBurst}, {"start", f.burstStart}}},
      {"rateErrorPpm", f.rateKnown ? json(f.rateErrorPpm) : json(nullptr)},
      {"gapsOverTwoPeriods", static_cast<int>(f.gaps.size())},
      {"gaps", gaps},
  };
  return out;
}

json Disturbances(const std::vector<Disturbance>& list) {
  json out = json::array();
  for (const Disturbance& d : list) {
    // A negative index or ms stands for no value and becomes null; 0 is a real value and is kept.
    out.push_back({{"kind", DisturbanceKindName(d.kind)},
                   {"direction", d.recording ? "recording" : "playback"},
                   {"index", d.index >= 0 ? json(d.index) : json(nullptr)},
                   {"ms", d.ms >= 0 ? json(d.ms) : json(nullptr)},
                   {"count", d.count}});
  }
  return out;
}

json Device(const RunDirection& d) {
  json out = {{"line", d.deviceLine.str()}};
  // timing may be null, and deviceRead may be false. The other branch writes the same six keys as
  // null, so the object has the same shape either way.
  if (d.timing && d.timing->deviceRead) {
    const WaveDeviceStats& s = d.timing->device;
    // strnlen stops at the array's size, so a name that fills the whole array without a
    // terminating zero is not read past its end.
    out["source"] = std::string(s.source, strnlen(s.source, sizeof s.source));
    out["backend"] = std::string(s.backend, strnlen(s.backend, sizeof s.backend));
    out["periodFrames"] = s.periodFrames;
    out["bufferFrames"] = s.bufferFrames;
    out["xruns"] = s.xruns;
    out["failed"] = s.failed != FALSE;
  } else {
    out["source"] = nullptr;
    out["backend"] = nullptr;
    out["periodFrames"] = nullptr;
    out["bufferFrames"] = nullptr;
    out["xruns"] = nullptr;
    out["failed"] = nullptr;
  }
  return out;
}

json Direction(const RunDirection& d) {
  // No timing gives 0, and so does a negative count. The upper bound keeps the loop below and
  // AnalyseTiming within kStoreEntries.
  const int count = d.timing ? std::clamp(d.timing->count, 0, kStoreEntries) : 0;
  json ms = json::array();
  json us = json::array();
  for (int i = 0; i < count; ++i) {
    ms.push_back(d.timing->ms[i]);
    us.push_back(d.timing->us[i]);
  }
  json reported = {{"intervals", d.intervals},
                   {"totalMs", d.totalMs},
                   {"averageMs", AsReported(d.averageMs)},
                   {"errorPercent", AsReported(d.errorPercent)}};
  if (d.jitterMs) reported["jitterMs"] = AsReported(*d.jitterMs);
  // From the start's return to the first buffer's stamp; negative when the
  // first buffer came back before the start returned.
  json firstBufferMs = nullptr;
  // A count above 0 also proves that timing is not null, so this test must come first.
  if (count > 0 && d.timing->started) {
    // The signed cast is what lets an early buffer show as negative: with startMs 1000 and ms[0]
    // 990 the result is -10.
    firstBufferMs = static_cast<std::int32_t>(d.timing->ms[0] - d.timing->startMs);
  }
  return {{"reported", reported},
          {"firstBufferMs", firstBufferMs},
          {"figures", Figures(AnalyseTiming(count ? d.timing->us : nullptr, count))},
          {"stampsMs", ms},
          {"stampsUs", us}};
}

}  // namespace

std::string RunRecordJson(const RunRecord& r) {
  // The library's default object sorts its keys by name, so the order written here is not the
  // order in the text.
  json out = {
      {"format", "orvenda-run"},
      {"formatVersion", 1},
      {"program", {{"name", "Orvenda"}, {"version", ORVENDA_VERSION}}},
      {"reportFile", r.reportFile.IsEmpty() ? json(nullptr) : json(r.reportFile.str())},
      {"machine",
       {{"maker", r.maker.str()}, {"model", r.model.str()}, {"modelNumber", r.modelNumber.str()}}},
      {"devices", {{"input", Device(r.recording)}, {"output", Device(r.playback)}}},
      {"level", QualityLevel(r.recording.errorPercent, r.playback.errorPercent)},
      {"verdict", r.verdict.str()},
      {"disturbances", Disturbances(r.disturbances)},
      {"recording", Direction(r.recording)},
      {"playback", Direction(r.playback)},
      {"system", SystemJson(r.system)},
  };
  if (r.latency) out["latency"] = LatencyJson(*r.latency);
  return out.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}
