/*
 * Gathers facts about the machine during one run and turns them into findings when it ends. Begin
 * clears the last run and takes the first reading, Moment adds further ones, and End takes the
 * last before the checks go over m_facts. The flags m_begun and m_ended keep calls in that order,
 * and Abandon clears both.
 */
#include "analysis/run_diagnosis.h"

#include <time.h>
#include <unistd.h>

#include <cstdlib>

#include "analysis/system/server_process.h"
#include "analysis/system/system_checks.h"
#include "platform/sound/sound_server_info.h"
#include "platform/sound/sound_server_streams.h"

namespace {

std::int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Empty unless the device was read and at least one stamp was stored.
std::string Source(const DirectionTiming& d) {
  return d.deviceRead && d.count > 0 ? std::string(d.device.source) : std::string();
}

}  // namespace

RunDiagnosis::RunDiagnosis() : RunDiagnosis(SystemFiles::Machine()) {}

RunDiagnosis::RunDiagnosis(SystemFiles files) : m_files(std::move(files)) {}

RunDiagnosis::~RunDiagnosis() { Abandon(); }

void RunDiagnosis::Read() {
  // Both lists grow by one on each call, so entries with the same index belong to the same moment.
  m_facts.samples.push_back(TakeSystemSample(m_files, MonotonicNs()));
  m_facts.streams.push_back(QuerySoundServerStreams());
}

void RunDiagnosis::Begin() {
  // A Begin in the middle of a run must stop the old watch before its facts are dropped.
  Abandon();
  m_facts = RunFacts{};
  m_findings.clear();
  m_intervals.clear();
  m_facts.pid = static_cast<int>(getpid());
  m_watch = std::make_unique<WakeLatenessMonitor>();
  // The origin before the watch: its first moment lies after the origin
  // however late this thread runs again once the watch has started.
  m_facts.originNs = MonotonicNs();
  m_watch->Start();
  Read();
  m_begun = true;
  m_ended = false;
}

void RunDiagnosis::Moment() {
  if (m_begun && !m_ended) Read();
}

void RunDiagnosis::End(const MeasurementTiming& timing) {
  if (!m_begun || m_ended) return;
  m_facts.wake = m_watch->Stop();
  m_watch.reset();
  Read();
  m_facts.realtime = SoundRealtimeSoFar();
  m_facts.server = QuerySoundServer();
  m_facts.serverSocket =
      ServerSocket(std::getenv("PULSE_SERVER"), std::getenv("PULSE_RUNTIME_PATH"),
                   std::getenv("XDG_RUNTIME_DIR"));
  m_facts.recordingSource = Source(timing.recording);
  m_facts.playbackSource = Source(timing.playback);
  m_findings = CheckTheSystem(m_files, m_facts);
  // Needs the wake figures that Stop returned above. The finding below is added after
  // CheckTheSystem because that assignment replaces the whole list.
  m_intervals = MatchLongIntervals(timing, &*m_facts.wake);
  if (auto f = LongIntervalFinding(m_intervals, m_facts.originNs)) m_findings.push_back(*f);
  m_ended = true;
}

void RunDiagnosis::Abandon() {
  if (m_watch) m_watch->Stop();
  m_watch.reset();
  m_begun = false;
  m_ended = false;
}
