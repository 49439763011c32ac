// Run records made up for the summary of a fleet: the program's own record
// writer (analysis/report_json.h) over a made-up run (tests/made_up_runs.h),
// with the machine, the errors and the jitter a test chooses.
#pragma once

#include <memory>
#include <string>

#include "analysis/report_json.h"
#include "tests/made_up_runs.h"

namespace made_up {

struct Machine {
  const char* maker;
  const char* model;
  const char* modelNumber;
  float recordingError;  // %
  float playbackError;   // %
  float jitterMs;
  const char* reportFile = "20261224120000.txt";
};

inline std::string Record(const Machine& m) {
  const auto run = CleanRun();
  RunRecord r;
  r.reportFile = m.reportFile;
  r.maker = m.maker;
  r.model = m.model;
  r.modelNumber = m.modelNumber;
  const float jitter = m.jitterMs;
  auto direction = [](const DirectionTiming& t, float error) {
    RunDirection d;
    d.timing = &t;
    d.deviceLine = "DEVICE NAME : Built-in Audio (15.0)";
    d.intervals = 1000;
    d.averageMs = 20.0f - error / 5.0f;
    d.totalMs = static_cast<DWORD>(d.averageMs * 1000);
    d.errorPercent = error;
    return d;
  };
  r.recording = direction(run->recording, m.recordingError);
  r.recording.jitterMs = &jitter;
  r.playback = direction(run->playback, m.playbackError);
  r.verdict = "レベル\r\n";
  return RunRecordJson(r);
}

}  // namespace made_up
