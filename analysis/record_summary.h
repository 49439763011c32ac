// One run record (docs/report-json.md) as a fleet's summary shows it: the
// machine, the level, both clock errors, the jitter, and where the record
// holds them the disturbances and the latency; and an order of records,
// worst first.
//
// THREAD SAFETY: plain functions on the caller's data.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct RecordSummary {
  std::string file;  // where the record was read from
  std::string maker, model, modelNumber;
  int level = 0;
  double recordingErrorPercent = 0;
  double playbackErrorPercent = 0;
  std::optional<double> jitterMs;   // the recording's
  std::optional<int> disturbances;  // only in records that list them
  std::optional<double> latencyMs;  // the round trip, when it was measured
};

struct RecordReading {
  std::optional<RecordSummary> summary;
  std::vector<std::string> errors;  // why the text is no run record
};

// Reads a record's text: checked against the schema (analysis/record_schema.h)
// first, so that only a record is summarised.
RecordReading ReadRecordSummary(const std::string& text, const std::string& file);

// The summary of a record that has been checked (no check here).
RecordSummary SummaryOfRecord(const std::string& text, const std::string& file);

// Worst first: the lower level, then the larger of the two errors (either
// sign), the larger jitter, the more disturbances, the longer latency; the
// file's name last, so that the order never depends on the input's.
void SortWorstFirst(std::vector<RecordSummary>& records);
