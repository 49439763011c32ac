// The progress of a measurement without a window, on standard error: a bar
// on a terminal, plain lines (every 100 buffers) otherwise. On a terminal,
// Ctrl+C ends the bar's line cleanly (app/terminal_interrupt.h).
//
// THREAD SAFETY: the user-interface thread, as the driver that calls it.
#pragma once

#include <optional>

#include "app/measure_dlg.h"
#include "app/terminal_interrupt.h"

class TerminalProgress final : public MeasureObserver {
 public:
  TerminalProgress();

  void Progress(Phase phase, long count) override;
  // Ends a bar's line, so that what follows starts on a line of its own.
  void EndLine();

 private:
  const bool m_terminal;
  std::optional<TerminalInterrupt> m_interrupt;  // on a terminal
  Phase m_phase = Phase::kRecording;
  bool m_open = false;
};
