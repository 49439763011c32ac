// The machine-readable record of a run, written beside the report file as
// <name>.json (UTF-8): the machine details, the devices, the figures as the
// report states them, the precise figures, every stamp in ms and µs, and
// the program's version. docs/report-json.md describes the fields;
// docs/report-json.schema.json is their contract.
//
// THREAD SAFETY: plain functions on the caller's data.
#pragma once

#include <string>
#include <vector>

#include "analysis/disturbances.h"
#include "analysis/latency_run.h"
#include "analysis/run_diagnosis.h"
#include "analysis/timing_insight.h"
#include "audio/measurement_timing.h"
#include "platform/files/cstring.h"

// One direction as the window holds it after the measurement.
struct RunDirection {
  const DirectionTiming* timing = nullptr;  // stamps, µs times, device figures
  CString deviceLine;                       // the window's device field
  // The report's own figures.
  long intervals = 0;
  DWORD totalMs = 0;
  float averageMs = 0;
  float errorPercent = 0;
  const float* jitterMs = nullptr;  // recording only
};

struct RunRecord {
  CString reportFile;  // the report's file name, without its folder; empty: none written
  CString maker, model, modelNumber;
  RunDirection recording, playback;
  CString verdict;  // as the report holds it, machine details included
  // What the machine did and what its settings say; null or not ended: the
  // record's "system" is null.
  const RunDiagnosis* system = nullptr;
  // A latency measurement made in the same run of the window, if any.
  const LatencyRun* latency = nullptr;
  std::vector<Disturbance> disturbances;  // empty for an undisturbed run
};

// The record as UTF-8 JSON text. Bytes that are not UTF-8 (a device name
// from a driver) become U+FFFD.
std::string RunRecordJson(const RunRecord& record);
