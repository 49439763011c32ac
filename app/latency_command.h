// orvenda --latency: a latency measurement without a window, on the chosen
// devices (analysis/latency_engine.h): its progress on standard error, then
// the figures and the verdict, or the record (--json), on standard output.
// Without a number (no echo, lost sound, a device's trouble) what happened
// and what to try go to standard error, and the exit status says which.
//
// THREAD SAFETY: the main thread.
#pragma once

#include "app/command_line.h"

// Returns the exit status (app/exit_status.h).
int RunLatency(const CommandLine& command);
