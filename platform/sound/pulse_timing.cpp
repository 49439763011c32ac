/*
 * Turns one timing report into a point, a frame paired with its moment at the converter, from
 * which the moments of other frames follow. SteadyFromWall moves the report's wall-clock stamp
 * onto the steady clock, and PlaybackPoint or CapturePoint takes the result as `at`. When then
 * extrapolates from that point in either direction, and no state is kept between calls.
 */
#include "platform/sound/pulse_timing.h"

#include <time.h>

#include <cmath>

namespace {

using Steady = std::chrono::steady_clock;

std::int64_t WallNowUs() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
}

}  // namespace

Steady::time_point PulseStreamPoint::When(double f, unsigned rate) const {
  const double seconds = (f - frame) / rate;
  return at + std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(seconds * 1e9)));
}

Steady::time_point SteadyFromWall(std::int64_t wallUs, std::int64_t wallNowUs,
                                  Steady::time_point steadyNow) {
  // Subtracts the stamp's age: a stamp 300 us old gives a moment 300 us before steadyNow.
  return steadyNow - std::chrono::microseconds(wallNowUs - wallUs);
}

Steady::time_point SteadyFromWall(std::int64_t wallUs) {
  // The wall clock read between two reads of the steady clock: its moment
  // is their middle, to well under a microsecond.
  const Steady::time_point before = Steady::now();
  const std::int64_t wallNow = WallNowUs();
  const Steady::time_point after = Steady::now();
  return SteadyFromWall(wallUs, wallNow, before + (after - before) / 2);
}

PulseStreamPoint PlaybackPoint(const PulseTimingReport& report, Steady::time_point at,
                               unsigned frameBytes, unsigned rate) {
  const double taken = static_cast<double>(report.readIndex) / frameBytes;
  // With 4-byte frames at 48000 Hz, readIndex 192000 is frame 48000 and a sinkUsec of 20000 is 960
  // frames not yet heard, giving frame 47040. The result is negative while the stream's first
  // frame is still on its way.
  return {at, taken - static_cast<double>(report.sinkUsec) * rate / 1e6};
}

PulseStreamPoint CapturePoint(const PulseTimingReport& report, Steady::time_point at,
                              unsigned frameBytes, unsigned rate) {
  const double handedOn = static_cast<double>(report.writeIndex) / frameBytes;
  return {at, handedOn + static_cast<double>(report.sourceUsec) * rate / 1e6};
}
