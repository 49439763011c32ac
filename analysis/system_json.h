// The "system" object of the run's record (docs/report-json.md): what the
// run's diagnosis saw and found (analysis/run_diagnosis.h).
//
// THREAD SAFETY: plain functions on the caller's data.
#pragma once

#include <nlohmann/json.hpp>

#include "analysis/run_diagnosis.h"

// null when the run was not diagnosed to its end.
nlohmann::json SystemJson(const RunDiagnosis* diagnosis);
