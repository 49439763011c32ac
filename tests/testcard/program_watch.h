// The machine watched beside a program that runs in another process, as
// the truth checks of the whole program need it: the wake-up watch runs on
// the CPU of the program's sound threads, where the machine's lateness is
// the lateness they met.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/sound/wake_lateness.h"
#include "tests/testcard/bare_stamper.h"

namespace testcard {

struct ProgramWatch {
  int pid = 0;
  int cpu = -1;  // of the program's sound threads; -1 if none had real-time priority
  // None if the program never came, or its sound threads never had
  // real-time priority (nothing then says which CPU they met).
  std::optional<WakeLatenessFigures> figures;
  std::string what;  // what happened, for the test's output
};

// Waits up to `come` for a process whose executable is `exe` (a path), then
// for its first thread of real-time priority (a sound thread, which runs
// on the CPU all of them share); watches the machine's wake-ups on that
// CPU from then on until the process ends (TruthWatchOptions). With
// `beside`, that stamper stamps on the same CPU over the same time (the
// watch is the process's first real-time thread).
ProgramWatch WatchBesideProgram(const std::string& exe, std::chrono::seconds come,
                                BareStamper* beside = nullptr);

}  // namespace testcard
