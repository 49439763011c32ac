// What a latency measurement's outcome and figures say, in the window's
// Japanese (and in English for the command line in another language).
//
// The verdict weighs the 20 ms buffers' round trip, which a call adds to
// its one-way delay as it is (the sender's capture and the listener's
// playback), against ITU-T G.114 (05/2003): up to 150 ms one way suits
// most conversation, up to 400 ms may be accepted with its effect in mind,
// and more is unfit for network planning. Half of 150 ms leaves the other
// half to the network and the jitter buffer.
//
// THREAD SAFETY: plain functions.
#pragma once

#include "analysis/latency_run.h"
#include "platform/files/cstring.h"

inline constexpr double kLatencyGoodMs = 75;     // half the one-way budget
inline constexpr double kLatencyBudgetMs = 150;  // G.114: most conversation
inline constexpr double kLatencyUnfitMs = 400;   // G.114: unfit above

// A run without figures: what happened and what to try. Empty for
// kMeasured.
CString LatencyOutcomeText(LatencyOutcome outcome, bool english = false);
// The one-line verdict of a measured run; empty otherwise.
CString LatencyVerdict(const LatencyRun& run, bool english = false);
// "12.3" for 12.34 ms: a figure as the window and the summary show it.
CString LatencyMs(double ms);
// The sound path's drift and its standard error in whole ppm: "-12 ± 4".
CString LatencyDriftPpm(const LatencyResult& result);
