// The `latency` object itself, for the records of this library that hold
// it (analysis/report_json.cpp, analysis/latency_json.cpp).
#pragma once

#include <nlohmann/json.hpp>

#include "analysis/latency_run.h"

nlohmann::json LatencyJson(const LatencyRun& run);
