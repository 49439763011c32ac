// The figures and the stamp listing that the main window makes of a
// finished measurement.
//
// All stamps are milliseconds of the multimedia clock; differences are
// taken modulo 2^32, so a wrap of the clock inside a run changes nothing.
//
// THREAD SAFETY: plain functions on the caller's data; the store must not
// be written while they read it.
#pragma once

#include "audio/measurement_store.h"
#include "platform/files/cstring.h"
#include "platform/kernel/win_types.h"

struct IntervalStatistics {
  long count = 0;     // intervals: stamps - 1
  DWORD total = 0;    // ms from the first stamp to the last
  float average = 0;  // ms per interval
  float error = 0;    // percent off the nominal 20 ms, positive when faster
};

// The statistics of the store's `count` stamps; `count` is at least 2.
IntervalStatistics ComputeIntervalStatistics(const MeasurementStore& store);

// Population standard deviation of the first `intervals` intervals around
// `average`, the average as stored.
float ComputeJitter(const MeasurementStore& store, long intervals, float average);

// Recording listing: one line per interval 1..intervals (index, stamp,
// interval), the header put in front of all of `report`, and the jitter
// line after it.
void AppendRecordingLines(CString& report, const MeasurementStore& store, long intervals);
void PrependRecordingHeader(CString& report);
void AppendJitterLine(CString& report, float jitter);

// Playback listing: the header, added before the statistics are made, and
// one line per interval with the stamp ten digits wide.
void AppendPlaybackHeader(CString& report);
void AppendPlaybackLines(CString& report, const MeasurementStore& store, long intervals);
