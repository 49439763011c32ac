/*
 * Reduces a run record's JSON text to the few figures of a summary and sorts such summaries.
 * ReadRecordSummary runs the schema check first and calls SummaryOfRecord only when it finds
 * nothing, because the extraction throws on a missing key or a wrong type. SortWorstFirst compares
 * the keys that Badness builds.
 */
#include "analysis/record_summary.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <tuple>

#include "analysis/record_schema.h"

namespace {

using nlohmann::json;

// A number as the report writes it ("-0.025000", "nan").
double ReportNumber(const json& value) {
  // get_ref throws if the value is not a JSON string. from_chars leaves the number untouched when
  // it finds none, so such text gives NAN.
  const std::string& text = value.get_ref<const std::string&>();
  double number = NAN;
  std::from_chars(text.data(), text.data() + text.size(), number);
  return number;
}

// How bad a record is, in the order SortWorstFirst gives: larger is worse.
auto Badness(const RecordSummary& r) {
  // An error that is NaN counts as infinitely large and so ranks as the worst within its level.
  const auto size = [](double x) { return std::isnan(x) ? INFINITY : std::fabs(x); };
  // Tuples compare from the left, so a later figure matters only when all before it are equal. The
  // level is negated to make a lower one larger: -4 ranks above -8. An absent optional counts as
  // 0.
  return std::make_tuple(
      -r.level, std::max(size(r.recordingErrorPercent), size(r.playbackErrorPercent)),
      r.jitterMs.value_or(0), r.disturbances.value_or(0), r.latencyMs.value_or(0));
}

}  // namespace

RecordSummary SummaryOfRecord(const std::string& text, const std::string& file) {
  const json record = json::parse(text);
  RecordSummary s;
  s.file = file;
  const json& machine = record.at("machine");
  s.maker = machine.at("maker").get<std::string>();
  s.model = machine.at("model").get<std::string>();
  s.modelNumber = machine.at("modelNumber").get<std::string>();
  s.level = record.at("level").get<int>();
  const json& recording = record.at("recording").at("reported");
  s.recordingErrorPercent = ReportNumber(recording.at("errorPercent"));
  s.playbackErrorPercent = ReportNumber(record.at("playback").at("reported").at("errorPercent"));
  if (recording.contains("jitterMs")) s.jitterMs = ReportNumber(recording.at("jitterMs"));
  // An empty list gives 0, while a record without the key leaves the field unset.
  if (record.contains("disturbances"))
    s.disturbances = static_cast<int>(record.at("disturbances").size());
  if (record.contains("latency")) {
    const json& latency = record.at("latency");
    const json* roundTrip = latency.contains("roundTrip") ? &latency.at("roundTrip") : nullptr;
    // The mean is read only from a measured outcome whose roundTrip is an object; otherwise
    // latencyMs stays unset.
    if (latency.value("outcome", "") == "measured" && roundTrip && roundTrip->is_object()) {
      s.latencyMs = roundTrip->at("meanMs").get<double>();
    }
  }
  return s;
}

RecordReading ReadRecordSummary(const std::string& text, const std::string& file) {
  RecordReading reading;
  reading.errors = RecordSchemaErrors(text);
  if (reading.errors.empty()) reading.summary = SummaryOfRecord(text, file);
  return reading;
}

void SortWorstFirst(std::vector<RecordSummary>& records) {
  std::stable_sort(records.begin(), records.end(),
                   [](const RecordSummary& a, const RecordSummary& b) {
                     const auto ba = Badness(a), bb = Badness(b);
                     // The greater key goes first, since a larger Badness is worse.
                     if (ba != bb) return ba > bb;
                     return a.file < b.file;
                   });
}
