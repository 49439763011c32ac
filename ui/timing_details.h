// What the window "タイミングの詳細" shows of a measurement, and the line
// the main window puts under the verdict when a device stalled or lost
// sound: made from the microsecond times and the devices' own figures
// (audio/measurement_timing.h) through analysis/timing_insight.h.
//
// THREAD SAFETY: plain functions on the caller's data.
#pragma once

#include <vector>

#include "analysis/timing_insight.h"
#include "audio/measurement_timing.h"
#include "platform/files/cstring.h"
#include "platform/window/chart_window.h"

inline constexpr char kTimingDetailsTitle[] = "タイミングの詳細";

// The recording and (once it has stamps) the playback panel.
ChartContent TimingDetailsContent(const MeasurementTiming& timing);

// The words for what went wrong in one direction: each gap, the longest
// burst, the lost sound, a device that failed. Empty for a clean run.
std::vector<CString> TimingTroubles(const DirectionTiming& timing, const TimingFigures& figures,
                                    bool input);

// One line for under the verdict when either direction stalled or lost
// sound during the measurement; empty otherwise.
CString TimingVerdictNote(const MeasurementTiming& timing);
