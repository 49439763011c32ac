/*
 * Computes interval figures from a store of completion stamps and builds the parts of a text
 * report. The statistics come first, since ComputeJitter needs an average. The report functions
 * add to the end, except that the recording header goes in front of what is there, so it can
 * follow the recording lines.
 */
#include "analysis/timing_statistics.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr double kNominalPeriodMs = 20.0;

void AppendLines(CString& report, const MeasurementStore& store, long intervals,
                 const char* format) {
  CString line;
  for (long i = 1; i <= intervals; ++i) {
    // Unsigned 32-bit, so a counter that wraps still gives the right step: from 4294967290 to 5 is
    // 11.
    const DWORD interval = store.stamps[i] - store.stamps[i - 1];
    line.Format(format, static_cast<int>(i), static_cast<std::int32_t>(store.stamps[i]),
                static_cast<std::int32_t>(interval));
    report += line;
  }
}

}  // namespace

IntervalStatistics ComputeIntervalStatistics(const MeasurementStore& store) {
  IntervalStatistics s;
  // Needs at least two stamps, as the average divides by this count.
  s.count = store.count - 1;
  s.total = store.stamps[s.count] - store.stamps[0];
  const double average = static_cast<double>(s.total) / static_cast<double>(s.count);
  s.average = static_cast<float>(average);
  // Percent of the nominal 20 ms, since 100 / 20 is 5: an average of 19.9 gives +0.5, so faster is
  // positive.
  s.error = static_cast<float>((kNominalPeriodMs - average) * 5.0);
  return s;
}

float ComputeJitter(const MeasurementStore& store, long intervals, float average) {
  const double a = average;
  double sum = 0.0;
  for (long i = 0; i < intervals; ++i) {
    const DWORD d = store.stamps[i + 1] - store.stamps[i];
    const double deviation = static_cast<double>(d) - a;
    sum += deviation * deviation;
  }
  // Divides by the number of intervals, not one less: 19 and 21 around an average of 20 give 1.
  return static_cast<float>(std::sqrt(sum / static_cast<double>(intervals)));
}

void AppendRecordingLines(CString& report, const MeasurementStore& store, long intervals) {
  AppendLines(report, store, intervals, "%04d   %08d   %03d\r\n");
}

void PrependRecordingHeader(CString& report) {
  report = CString("Orvenda V" ORVENDA_VERSION) + "\r\n\r\n録音測定データ\r\n" + report;
}

void AppendJitterLine(CString& report, float jitter) {
  CString line;
  line.Format("ゆらぎ度(標準偏差) = %2f\r\n\r\n", static_cast<double>(jitter));
  report += line;
}

void AppendPlaybackHeader(CString& report) { report += "\r\n再生測定データ\r\n"; }

void AppendPlaybackLines(CString& report, const MeasurementStore& store, long intervals) {
  AppendLines(report, store, intervals, "%04d   %010d   %03d\r\n");
}
