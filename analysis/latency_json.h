// A latency measurement as JSON (docs/report-json.md, "Latency"): the
// `latency` object of a run record, and the command line's record of a
// latency measurement alone ("orvenda-latency").
//
// THREAD SAFETY: plain functions on the caller's data.
#pragma once

#include <string>

#include "analysis/latency_run.h"

// {"format": "orvenda-latency", "formatVersion": 1, "program": ...,
// "latency": ...} as UTF-8 text.
std::string LatencyRecordJson(const LatencyRun& run);
