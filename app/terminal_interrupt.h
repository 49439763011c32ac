// A terminal left tidy when a measurement on it is interrupted. While an
// object lives, the terminal does not echo control characters (the "^C"
// that Ctrl+C would leave glued to the progress bar), and Ctrl+C, SIGTERM
// or SIGQUIT first end the progress bar's line, say in one line that the
// measurement was interrupted and give the terminal back its settings;
// then the signal ends the process as it would have (the shell sees 130
// for Ctrl+C). Its end (or a normal end) gives the terminal back too.
//
// THREAD SAFETY: made and destroyed on the main thread; at most one lives.
// The signal may arrive on any thread; the handler touches only what it
// may (write, tcsetattr, sigaction, raise).
#pragma once

class TerminalInterrupt {
 public:
  TerminalInterrupt();
  ~TerminalInterrupt();
  TerminalInterrupt(const TerminalInterrupt&) = delete;
  TerminalInterrupt& operator=(const TerminalInterrupt&) = delete;

  // Whether a progress bar's line is open (ends without a line end).
  void SetLineOpen(bool open);
};
