// What the machine did while a measurement ran, and what its settings
// say: the wake-up watch (platform/sound/wake_lateness.h) from the start
// of the recording to the end of the playback, the machine read at the
// run's moments (analysis/system/system_sample.h, the sound server's
// streams), and at the end every check of the machine
// (analysis/system/system_checks.h) and the long intervals laid beside the
// late wake-ups (analysis/interval_causes.h).
//
// Owned by the main window beside its timing record: Begin at the record
// button, Moment at the recording's done message, End at the playback's
// (or when a device fails, or the window goes).
//
// THREAD SAFETY: the user-interface thread; the watch runs a thread of its
// own, which Begin starts and End stops.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "analysis/interval_causes.h"
#include "analysis/system/run_facts.h"
#include "analysis/system/system_files.h"
#include "analysis/system/system_finding.h"
#include "audio/measurement_timing.h"
#include "platform/sound/wake_lateness.h"

class RunDiagnosis {
 public:
  RunDiagnosis();  // the machine's own files
  explicit RunDiagnosis(SystemFiles files);
  ~RunDiagnosis();
  RunDiagnosis(const RunDiagnosis&) = delete;
  RunDiagnosis& operator=(const RunDiagnosis&) = delete;

  // A new run: what was found before is dropped; the machine is read and
  // the watch starts.
  void Begin();
  // One of the run's moments: the machine and the sound server's streams
  // are read again. Nothing before Begin.
  void Moment();
  // The run is over: the watch ends, the machine is read a last time, and
  // the checks run over what was seen, with the timing of the run as it
  // was recorded. Nothing before Begin, or twice.
  void End(const MeasurementTiming& timing);
  // The watch ends and nothing is found (the window goes away mid-run).
  void Abandon();

  bool Running() const { return m_begun && !m_ended; }
  bool Ended() const { return m_begun && m_ended; }
  // After End: every finding, those of the checks and the long intervals'.
  const std::vector<SystemFinding>& Findings() const { return m_findings; }
  const std::optional<WakeLatenessFigures>& Wake() const { return m_facts.wake; }
  const std::vector<LongInterval>& LongIntervals() const { return m_intervals; }
  const RunFacts& Facts() const { return m_facts; }

 private:
  void Read();
  SystemFiles m_files;
  std::unique_ptr<WakeLatenessMonitor> m_watch;
  RunFacts m_facts;
  std::vector<SystemFinding> m_findings;
  std::vector<LongInterval> m_intervals;
  bool m_begun = false;
  bool m_ended = false;
};
