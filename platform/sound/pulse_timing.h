// Where a PulseAudio stream is on the program's clock, from the server's own
// timing report (libpulse's pa_timing_info, fetched with
// pa_stream_update_timing_info), with no smoothing on the client's side.
//
// What the report's figures are, from libpulse's and the server's sources
// (pulse/stream.c, pulsecore/protocol-native.c, 16.x):
// - The server takes a snapshot of the stream in its device thread (read
//   and write index, the sink's or source's latency with the resampler's
//   delay, the data in the render queue) and then stamps its reply with
//   gettimeofday(): `timestamp` is the wall clock (CLOCK_REALTIME) of that
//   moment, in microseconds. When the client's clock agrees with the
//   server's (the request's own wall-clock stamp <= the reply's <= the
//   arrival: always on one machine, `synchronized_clocks`), `timestamp` is
//   the server's stamp; otherwise libpulse puts it half the round trip after
//   the request. `transport_usec` is the time the request or the reply
//   spent on the way; it is not needed here, since the stamp is the
//   server's own moment.
// - Playback: `read_index` is the byte of the stream the sink has taken
//   into its mix, `sink_usec` the time until what it took is heard (its
//   device latency, the resampler's delay and the rendered data not yet
//   handed on). So at `timestamp` the frame at the sink's converter is
//   read_index / frame size - sink_usec x rate.
// - Capture: `write_index` is the byte the source has handed to the
//   stream's queue in the server, and `source_usec` the sound captured but
//   not handed on yet. So the frame at the converter is write_index / frame
//   size + source_usec x rate. A monitor source's converter is its tap on
//   its sink's mix: it sees each frame when the sink renders it, `sink_usec`
//   before the sink plays it (libpulse's own stream time subtracts that, to
//   line a monitor up with the playback; the frames are delivered before
//   that moment).
// - The wall clock and CLOCK_MONOTONIC (std::chrono::steady_clock) are
//   slewed alike by time synchronisation, so their difference changes only
//   when the wall clock is set; it is read beside each report, a moment
//   after the server's stamp, and the stamp becomes a steady-clock moment
//   exactly (to the microsecond of the stamp).
//
// THREAD SAFETY: plain functions of their arguments; SteadyFromWall reads
// the two clocks.
#pragma once

#include <chrono>
#include <cstdint>

// The figures of one pa_timing_info that a stream's position is made of.
struct PulseTimingReport {
  std::int64_t timestampUs = 0;  // wall clock, microseconds since the epoch
  std::uint64_t sinkUsec = 0;
  std::uint64_t sourceUsec = 0;
  std::int64_t writeIndex = 0;  // bytes
  std::int64_t readIndex = 0;   // bytes
  bool writeIndexCorrupt = true;
  bool readIndexCorrupt = true;
  bool playing = false;
};

// A stream's frame `frame` (fractional: the converter passes frames at the
// rate) was at the device's converter at `at`.
struct PulseStreamPoint {
  std::chrono::steady_clock::time_point at{};
  double frame = 0;

  // When frame `f` passes the converter at `rate` frames per second.
  std::chrono::steady_clock::time_point When(double f, unsigned rate) const;
};

// The steady-clock moment of a wall-clock time taken a moment ago.
std::chrono::steady_clock::time_point SteadyFromWall(std::int64_t wallUs);
// The same with the two clocks read by the caller, for tests.
std::chrono::steady_clock::time_point SteadyFromWall(
    std::int64_t wallUs, std::int64_t wallNowUs, std::chrono::steady_clock::time_point steadyNow);

// The frame at the converter at the report's moment `at` (its timestamp on
// the steady clock); `frameBytes` the bytes of one frame of the stream.
// Playback needs a read index that is not corrupt, capture a write index.
PulseStreamPoint PlaybackPoint(const PulseTimingReport& report,
                               std::chrono::steady_clock::time_point at, unsigned frameBytes,
                               unsigned rate);
PulseStreamPoint CapturePoint(const PulseTimingReport& report,
                              std::chrono::steady_clock::time_point at, unsigned frameBytes,
                              unsigned rate);
