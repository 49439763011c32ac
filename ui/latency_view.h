// What the dialog "往復遅延の測定" shows of a measurement: the text of each
// of its fields, from the measurement's figures (analysis/latency_run.h).
//
// THREAD SAFETY: plain values and functions.
#pragma once

#include "analysis/latency_run.h"
#include "platform/files/cstring.h"

struct LatencyFigureTexts {
  CString mean, min, max, sd;
};

struct LatencyView {
  LatencyFigureTexts soundPath, roundTrip;  // ms: "120.0"; the deviation "0.05"
  CString probes;                           // "10 / 10"
  CString drift;                            // ppm: "0.3"
  CString verdict;                          // CR LF lines
};

LatencyView LatencyViewOf(const LatencyRun& run);
// While a measurement runs.
CString LatencyRunningText();
