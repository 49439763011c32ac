// The moments a PipeWire stream's frames reach the device, from the
// server's own time report of the cycle (pw_stream_get_time_n): no
// estimate, nothing carried from one cycle to the next.
//
// What the report says (libpipewire 0.3.65, src/pipewire/stream.c and the
// adapter's spa/plugins/audioconvert): it is taken at every cycle of the
// graph, in the stream's processing.
// - `now`: CLOCK_MONOTONIC, ns: the start of this cycle by the driver's
//   clock (its spa_io_clock nsec).
// - `rate`: the graph's rate (1/48000): the unit of `ticks` and `delay`.
// - `ticks`: the driver's position at `now`, graph samples.
// - `delay`: graph samples between the stream's port and the device, from
//   the latency the nodes on the path report (a null sink reports none: 0).
//   Playback: how long after `now` the stream's next output sample is
//   presented; capture: how long ago a sample left the device. It does not
//   include `queued` nor `buffered`.
// - `queued`: the sizes (pw_buffer::size; here stream frames) of the
//   buffers the program has queued and the graph has not taken (playback),
//   or the graph has delivered and the program not taken (capture). Read in
//   the processing of the cycle, both are 0.
// - `buffered`: samples held by the adapter's resampler (its filter's half
//   length, constant), in the resampler's input rate: stream frames for
//   playback (32 for 8000 to 48000 Hz, 4 ms), graph samples for capture
//   (172 for 48000 to 8000 Hz, 3.6 ms).
// A playback cycle takes the frames handed over in its processing (the
// stream's process event, on the data thread): the first of them is
// presented at now + delay + (queued + buffered) / stream rate, the others
// a frame after one another. The first cycle after the resampler starts
// also takes its `buffered` frames of look-ahead, and presents its first
// frame at now + delay + queued / stream rate. A capture cycle delivers the
// frames up to graph position ticks + quantum - buffered; the frame after
// the last one delivered left the device at now + frames / stream rate -
// buffered / graph rate - delay, counting the quantum by the frames it
// gave (within a frame of the truth).
//
// THREAD SAFETY: pure functions.
#pragma once

#include <cstdint>

// One time report, as pw_stream_get_time_n gives it.
struct PipeWireTime {
  std::int64_t nowNs = 0;
  std::uint32_t rateNum = 0, rateDenom = 0;
  std::uint64_t ticks = 0;
  std::int64_t delay = 0;
  std::uint64_t queued = 0;
  std::uint64_t buffered = 0;

  // The report holds a cycle (the stream has been scheduled).
  bool valid() const { return rateDenom != 0 && nowNs != 0; }
};

// ns of `frames` at `rate` frames per second.
std::int64_t FramesNs(std::uint64_t frames, unsigned rate);

// Graph ticks (at the report's rate) as stream frames, to the nearest.
std::uint64_t TicksAsFrames(const PipeWireTime& t, std::uint64_t ticks, unsigned streamRate);

// Playback: when the device presents the first frame handed over in this
// cycle's processing. `primed`: the resampler has run a cycle before this
// one since it started (else it takes its look-ahead now).
std::int64_t PlaybackPresentNs(const PipeWireTime& t, unsigned streamRate, bool primed);

// Capture: when the frame after the last of the `frames` delivered in this
// cycle's processing left the device.
std::int64_t CaptureEndNs(const PipeWireTime& t, unsigned streamRate, std::uint64_t frames);
