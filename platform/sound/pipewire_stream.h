// PipeWireStream: one wave device of one direction on PipeWire, through
// libpipewire's own stream (pw_stream) on a connection of its own
// (platform/sound/pipewire_connection.h). It keeps the stream contract of
// platform/sound/wave_stream.h.
//
// The stream asks for the wave format itself (8000 Hz S16 mono for the
// program); PipeWire's adapter converts it to the graph's, in the
// program's process. It asks for a node latency of one 20 ms buffer
// (kNodeLatencyMs): the graph then runs at the quantum that covers it,
// 512 samples at 48 kHz (10.67 ms), unless another stream or the server's
// settings ask for less. It sets nothing of the server's.
//
// Threads: the connection's loop thread (state, errors) and its data
// thread, where the stream's processing runs at each cycle of the graph
// (PW_STREAM_FLAG_RT_PROCESS) and where a timer returns played buffers.
// The data thread asks for real-time scheduling at the device threads'
// priority (platform/sound/realtime.h): its waits all block in the kernel.
// No thread polls.
//
// The clock is the server's (platform/sound/pipewire_timing.h has what its
// time report means):
// - Capture: each cycle's processing copies what the graph delivers into
//   the queued buffers; a buffer is returned there, in the processing of
//   the cycle that delivered its last frame. On a 5.33 ms graph cycle the
//   returns come 16 or 21.3 ms apart (10.7 or 21.3 ms on 10.67 ms): that is
//   the truth of the server's clock.
// - Playback: each cycle's processing hands over what the graph asks for,
//   from the queued buffers, silence where they run out; a buffer whose last
//   frame is handed over gets the moment the device presents the frame after
//   it, from that cycle's report, and a timer on the data thread returns
//   it then. The time of a return is thus the server's own word of that one
//   cycle, a few ms ahead at most, never an estimate carried over the run.
//   The first cycle after the stream starts plays silence, so that every
//   frame of sound goes through a resampler that has its look-ahead.
// - Position: the latest frame of the caller's sound (capture: of what was
//   recorded into buffers) that has passed the device's converter by the
//   time of the call, and that moment, from the report of the cycle that
//   moved it (a cycle's frames pass a frame after another): within a frame
//   (125 µs at 8000 Hz) of what the server's report says.
// - Xruns count sound lost, by the server's reports: a playback cycle
//   that had to be padded with silence and was followed by more sound (a
//   gap in what was played), a cycle whose sound does not follow the last
//   one on the server's clock (the graph ran without the stream), and input
//   delivered while recording with no buffer to hold it. The end of the
//   sound is no xrun. A graph that runs no cycle for half a second while
//   sound should move is a stall.
// - A server that goes away breaks the connection: the stream posts its
//   failure notice once. A frozen server runs no cycle: the stream returns
//   only what it already knows to be played; calls never wait for the
//   server, and Close waits for the teardown at most half a second (the
//   rest of it then ends on its own thread).
//
// THREAD SAFETY: every member may be called from any thread. One mutex
// guards the queue, the counters and the posting of returns; the data
// thread and the loop thread take it only briefly, and no thread holds it
// while it calls into libpipewire or waits.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/sound/wave_observer.h"
#include "platform/sound/wave_stream.h"

class PipeWireStream final : public WaveStream {
 public:
  // The node latency the stream asks for: one buffer of the program.
  static constexpr unsigned kNodeLatencyMs = 20;

  struct Setup {
    WaveDirection direction = WaveDirection::kIn;
    WAVEFORMATEX format;
    WaveMessageTarget target;
    // The node to link to (node.name), empty for the server's default;
    // `monitor`: record what that sink plays.
    std::string node;
    bool monitor = false;
    // What the stats name as the source.
    std::string source;
    // Shared: a stream may outlive its backend.
    std::shared_ptr<const std::atomic<WaveObserver*>> observer;
  };

  // Connects and waits until the server runs the stream or refuses it, or
  // `limit` passes. MMSYSERR_BADDEVICEID: no server, or no such node;
  // MMSYSERR_NODRIVER: no answer in time, or any other failure.
  static MMRESULT Open(const Setup& setup, std::chrono::milliseconds limit,
                       std::unique_ptr<PipeWireStream>* stream);

  ~PipeWireStream() override;
  PipeWireStream(const PipeWireStream&) = delete;
  PipeWireStream& operator=(const PipeWireStream&) = delete;

  MMRESULT Prepare(WAVEHDR* header, UINT size) override;
  MMRESULT Unprepare(WAVEHDR* header, UINT size) override;
  MMRESULT Queue(WAVEHDR* header, UINT size) override;
  MMRESULT Start() override;
  MMRESULT Reset() override;
  MMRESULT Close() override;
  WaveDeviceStats Stats() const override;
  bool Position(WavePosition* position) const override;

 private:
  struct Impl;
  explicit PipeWireStream(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> m_impl;  // shared with the teardown
};
