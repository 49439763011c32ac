/*
 * Turns a finished run diagnosis into the JSON object of the run's record. SystemJson takes the
 * facts, long intervals and findings from the diagnosis and hands each part to its own builder.
 * Nanosecond durations go through Us and moments through AtMs; the moments are counted from the
 * same originNs, so those in different parts can be compared. Absent values are written as null,
 * so an object keeps the same keys.
 */
#include "analysis/system_json.h"

namespace {

using nlohmann::json;

// For durations: 1500 ns gives 1.5.
double Us(std::int64_t ns) { return static_cast<double>(ns) / 1e3; }

// A moment as milliseconds from the start of the measurement.
double AtMs(std::int64_t ns, std::int64_t originNs) {
  // Signed, so a moment before the origin comes out negative: origin 5000000 and ns 3000000 give
  // -2.
  return static_cast<double>(ns - originNs) / 1e6;
}

json Wakes(const std::vector<LateWake>& wakes, std::int64_t originNs) {
  // Begun as an array because a default json is null; with no wakes the result is [] and not null.
  json out = json::array();
  for (const LateWake& w : wakes)
    out.push_back({{"atMs", AtMs(w.dueNs, originNs)}, {"lateUs", Us(w.lateNs)}});
  return out;
}

json Realtime(const std::optional<SoundRealtimeState>& rt) {
  if (!rt) return nullptr;
  // An empty refusal becomes null, so a reader can tell "no reason given" from a text.
  return {{"grantedDirectly", rt->grantedDirectly},
          {"grantedByRealtimeKit", rt->grantedByRealtimeKit},
          {"refused", rt->refused},
          {"refusal", rt->refusal.empty() ? json(nullptr) : json(rt->refusal)},
          {"demoted", rt->demoted}};
}

json Watch(const std::optional<WakeLatenessFigures>& w, std::int64_t originNs) {
  if (!w) return nullptr;
  json slots = json::array();
  for (std::int64_t late : w->slotMaxNs) slots.push_back(Us(late));
  // slotMs keeps its fraction because slotNs is turned into a double before the division: 2500000
  // gives 2.5.
  return {{"priority", w->priority},
          {"realtime", w->realtime},
          {"periodUs", Us(w->periodNs)},
          {"startMs", AtMs(w->startNs, originNs)},
          {"endMs", AtMs(w->endNs, originNs)},
          {"wakes", w->wakes},
          {"medianUs", Us(w->medianNs)},
          {"p99Us", Us(w->p99Ns)},
          {"maxUs", Us(w->maxNs)},
          {"worst", Wakes(w->worst, originNs)},
          {"lateThresholdUs", Us(w->lateThresholdNs)},
          {"late", Wakes(w->late, originNs)},
          {"lateLeftOut", w->lateLeftOut},
          {"slotsFromMs", AtMs(w->firstDueNs, originNs)},
          {"slotMs", static_cast<double>(w->slotNs) / 1e6},
          {"slotMaxUs", slots}};
}

const char* CauseName(LongInterval::Cause cause) {
  switch (cause) {
    case LongInterval::Cause::kLateWakeUp:
      return "lateWakeUp";
    case LongInterval::Cause::kNotTheSystem:
      return "notTheSystem";
    case LongInterval::Cause::kUnknown:
      // kUnknown and a value outside the enum both end at the return below.
      break;
  }
  return "unknown";
}

json Intervals(const std::vector<LongInterval>& intervals, std::int64_t originNs) {
  json out = json::array();
  for (const LongInterval& l : intervals) {
    // Only this cause fills "wake" from l.wake; with the others the key is still there, holding
    // null.
    const bool late = l.cause == LongInterval::Cause::kLateWakeUp;
    out.push_back({{"direction", l.recording ? "recording" : "playback"},
                   {"index", l.index},
                   {"us", l.us},
                   {"atMs", AtMs(l.endNs, originNs)},
                   {"cause", CauseName(l.cause)},
                   {"wake", late ? json({{"atMs", AtMs(l.wake.dueNs, originNs)},
                                         {"lateUs", Us(l.wake.lateNs)}})
                                 : json(nullptr)},
                   {"explains", l.explains}});
  }
  return out;
}

const char* BearsName(FindingBears bears) {
  switch (bears) {
    case FindingBears::kStampLag:
      return "stampLag";
    case FindingBears::kDeviceTiming:
      return "deviceTiming";
    case FindingBears::kNothing:
      break;
  }
  return "nothing";
}

json Findings(const std::vector<SystemFinding>& findings) {
  json out = json::array();
  for (const SystemFinding& f : findings) {
    // An empty advice becomes null, while title and text are written even when empty.
    out.push_back({{"check", f.check},
                   {"level", FindingLevelName(f.level)},
                   {"bears", BearsName(f.bears)},
                   {"title", f.title},
                   {"text", f.text},
                   {"evidence", f.evidence},
                   {"advice", f.advice.empty() ? json(nullptr) : json(f.advice)}});
  }
  return out;
}

}  // namespace

json SystemJson(const RunDiagnosis* d) {
  // A diagnosis that hasn't ended is treated like none at all, and this is settled before its
  // facts are read.
  if (!d || !d->Ended()) return nullptr;
  const RunFacts& facts = d->Facts();
  return {{"realtime", Realtime(facts.realtime)},
          {"wakeLateness", Watch(facts.wake, facts.originNs)},
          {"longIntervals", Intervals(d->LongIntervals(), facts.originNs)},
          {"findings", Findings(d->Findings())}};
}
