/*
 * Runs the round-trip latency measurement without a window and reports it. RunLatency sets up the
 * backend, starts the engine and polls it while LatencyProgress draws on standard error, then
 * writes the result to standard output as JSON or as a summary. Keeping progress and error
 * messages off standard output leaves the JSON clean for a pipe. The engine's outcome alone
 * decides the exit status once the run has started.
 */
#include "app/latency_command.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "analysis/latency_engine.h"
#include "analysis/latency_json.h"
#include "analysis/latency_text.h"
#include "app/chosen_devices.h"
#include "app/exit_status.h"
#include "app/user_language.h"
#include "platform/sound/wave_backend.h"

namespace {

// The share done, on standard error: a bar on a terminal, a line at each
// quarter otherwise.
class LatencyProgress {
 public:
  LatencyProgress() : m_terminal(isatty(STDERR_FILENO) == 1) {}
  void Show(int percent) {
    if (percent == m_shown) return;
    const char* name = Tr("往復遅延の測定", "round-trip latency");
    if (m_terminal) {
      constexpr int kWidth = 40;
      // Integer division rounds down: 50 percent fills 20 of the 40 places, 99 percent 39, so the
      // bar is full only at 100.
      const int filled = percent * kWidth / 100;
      std::fprintf(stderr, "\r%s [%s%s] %3d%%", name, std::string(filled, '#').c_str(),
                   std::string(kWidth - filled, '.').c_str(), percent);
    } else if (percent / 25 != m_shown / 25 || m_shown < 0) {
      // Written when the percentage enters another quarter: 0, 10, 26, 49, 50 gives lines for 0,
      // 26 and 50. The first call needs the test for a negative m_shown, because -1 / 25 is 0 too.
      std::fprintf(stderr, "%s %d%%\n", name, percent);
    }
    std::fflush(stderr);
    m_shown = percent;
  }
  ~LatencyProgress() {
    // Ends the bar's line, if one was drawn, so that later output does not run into it.
    if (m_terminal && m_shown >= 0) std::fputc('\n', stderr);
  }

 private:
  const bool m_terminal;
  int m_shown = -1;
};

std::string Figures(const LatencySummary& s) {
  return FormatC(Tr("平均 %.1f ms, 最小 %.1f ms, 最大 %.1f ms, 標準偏差 %.2f ms",
                    "mean %.1f ms, min %.1f ms, max %.1f ms, standard deviation %.2f ms"),
                 s.meanMs, s.minMs, s.maxMs, s.sdMs);
}

void PrintSummary(const LatencyRun& run) {
  const LatencyResult& r = run.result;
  if (r.soundPathKnown) {
    std::printf("%s: %s, %s %s ppm", Tr("音の往復遅延", "Sound path"), Figures(r.soundPath).c_str(),
                Tr("ドリフト", "drift"), LatencyDriftPpm(r).c_str());
    if (r.soundPathUsed < r.used)
      std::printf(Tr(" (プローブ %u 個から)", " (from %u probes)"), r.soundPathUsed);
    std::printf("\n");
  } else {
    std::printf("%s\n", Tr("音の往復遅延: 不明 (デバイスの位置の報告が足りません)",
                           "Sound path: unknown (too few position reports of the devices)"));
  }
  std::printf("%s: %s\n", Tr("20 ms バッファでの往復遅延", "Round trip with 20 ms buffers"),
              Figures(r.roundTrip).c_str());
  std::printf(Tr("使ったプローブ: %u 個中 %u 個\n", "Probes used: %u of %u\n"), r.used,
              r.train.count);
  std::printf("%s\n", LatencyVerdict(run, !JapaneseMessages()).c_str());
}

int ExitStatus(LatencyOutcome outcome) {
  switch (outcome) {
    case LatencyOutcome::kMeasured:
      return kExitDone;
    case LatencyOutcome::kNoEcho:
      return kExitNoEcho;
    case LatencyOutcome::kSoundLost:
      return kExitDisturbed;
    default:
      return kExitDeviceFailed;
  }
}

}  // namespace

int RunLatency(const CommandLine& command) {
  const std::unique_ptr<WaveBackend> devices = ChosenBackend(command);
  // Declared after the backend and before the engine, so the engine is destroyed first and the
  // backend last.
  ScopedWaveBackend installed(*devices);
  CLatencyEngine engine;
  if (!engine.Start(ProbeTrain{}, nullptr)) return kExitDeviceFailed;
  {
    // The inner block ends the progress line before any result or error is printed.
    LatencyProgress progress;
    while (!engine.Finished(100)) progress.Show(engine.Percent());
    // A run that failed keeps its last percentage instead of jumping to 100.
    if (engine.Run().outcome == LatencyOutcome::kMeasured) progress.Show(100);
  }
  const LatencyRun& run = engine.Run();
  if (command.json) {
    const std::string json = LatencyRecordJson(run);
    // The record is written for failed outcomes too; the summary needs a measured one.
    std::fwrite(json.data(), 1, json.size(), stdout);
    std::fflush(stdout);
  } else if (run.outcome == LatencyOutcome::kMeasured) {
    PrintSummary(run);
  }
  if (run.outcome != LatencyOutcome::kMeasured)
    std::fprintf(stderr, "orvenda: %s\n",
                 LatencyOutcomeText(run.outcome, !JapaneseMessages()).c_str());
  return ExitStatus(run.outcome);
}
