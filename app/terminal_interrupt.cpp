#include "app/terminal_interrupt.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "app/user_language.h"

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGQUIT};

// What the handler reads; set before it is installed.
volatile sig_atomic_t g_lineOpen = 0;
bool g_haveTerminal = false;  // g_saved holds the terminal's settings
struct termios g_saved;
const char* g_said = "";
struct sigaction g_before[3];

// Gives the terminal back its settings, even from a process that has been
// put in the background meanwhile (where changing them would stop it).
void RestoreTerminal() {
  if (!g_haveTerminal) return;
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGTTOU, &ignore, &before);
  tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
  sigaction(SIGTTOU, &before, nullptr);
}

void OnSignal(int signal) {
  if (g_lineOpen) {
    const ssize_t ignored = write(STDERR_FILENO, "\n", 1);
    (void)ignored;
  }
  const ssize_t ignored = write(STDERR_FILENO, g_said, std::strlen(g_said));
  (void)ignored;
  RestoreTerminal();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

}  // namespace

TerminalInterrupt::TerminalInterrupt() {
  g_said = Tr("orvenda: 中断しました。\n", "orvenda: interrupted.\n");
  g_lineOpen = 0;
  // Only a terminal this process has in the foreground is changed.
  if (isatty(STDIN_FILENO) == 1 && tcgetpgrp(STDIN_FILENO) == getpgrp() &&
      tcgetattr(STDIN_FILENO, &g_saved) == 0) {
    struct termios quiet = g_saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
    g_haveTerminal = tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &g_before[i]);
}

TerminalInterrupt::~TerminalInterrupt() {
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &g_before[i], nullptr);
  RestoreTerminal();
  g_haveTerminal = false;
}

void TerminalInterrupt::SetLineOpen(bool open) { g_lineOpen = open ? 1 : 0; }
