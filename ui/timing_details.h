// What the window "タイミングの詳細" shows of a measurement: made from the
// microsecond times and the devices' own figures
// (audio/measurement_timing.h) through analysis/timing_insight.h, with the
// run's disturbances (analysis/disturbances.h) in each panel's notes.
//
// THREAD SAFETY: plain functions on the caller's data.
#pragma once

#include <vector>

#include "analysis/disturbances.h"
#include "analysis/timing_insight.h"
#include "audio/measurement_timing.h"
#include "platform/files/cstring.h"
#include "platform/window/chart_window.h"

inline constexpr char kTimingDetailsTitle[] = "タイミングの詳細";

// The recording and (once it has stamps) the playback panel.
ChartContent TimingDetailsContent(const MeasurementTiming& timing);

// The words for what went wrong in one direction: its disturbances, each
// gap with what did not answer, and a device that failed. Empty for a clean
// run.
std::vector<CString> TimingTroubles(const DirectionTiming& timing, const TimingFigures& figures,
                                    bool input);
