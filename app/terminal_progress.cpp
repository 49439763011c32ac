/*
 * Redraws one bar in place on a terminal and prints separate lines elsewhere. Whether the bar's
 * line is still open is kept in m_open and passed on to m_interrupt; EndLine clears both. A new
 * phase or a count of 0 ends the old line first, so the next bar starts below it.
 */
#include "app/terminal_progress.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/user_language.h"

namespace {

const char* Name(MeasureObserver::Phase phase) {
  switch (phase) {
    case MeasureObserver::Phase::kRecording:
      return Tr("録音測定", "recording");
    case MeasureObserver::Phase::kPlayback:
      return Tr("再生測定", "playback");
    case MeasureObserver::Phase::kExport:
      break;
  }
  return Tr("レポートを書き出しています", "writing the report");
}

}  // namespace

TerminalProgress::TerminalProgress() : m_terminal(isatty(STDERR_FILENO) == 1) {
  if (m_terminal) m_interrupt.emplace();
}

void TerminalProgress::Progress(Phase phase, long count) {
  if (phase != m_phase || count == 0) EndLine();
  m_phase = phase;
  const char* name = Name(phase);
  if (phase == Phase::kExport) {
    std::fprintf(stderr, "%s\n", name);
    return;
  }
  if (m_terminal) {
    constexpr int kWidth = 40;
    // A count of 500 fills 500 * 40 / 1001 = 19 cells, 1001 all 40; outside 0 to 1001 one of the
    // string lengths below would be negative.
    const int filled = static_cast<int>(count * kWidth / 1001);
    if (m_interrupt) m_interrupt->SetLineOpen(true);
    std::fprintf(stderr, "\r%s [%s%s] %4ld/1001", name, std::string(filled, '#').c_str(),
                 std::string(kWidth - filled, '.').c_str(), count);
    m_open = true;
  } else if (count == 0 || count % 100 == 0 || count == 1001) {
    std::fprintf(stderr, "%s %ld/1001\n", name, count);
  }
  std::fflush(stderr);
}

void TerminalProgress::EndLine() {
  if (m_open) std::fputc('\n', stderr);
  m_open = false;
  if (m_interrupt) m_interrupt->SetLineOpen(false);
}
