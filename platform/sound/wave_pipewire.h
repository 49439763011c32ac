// PipeWireWaveBackend: the wave devices over PipeWire's own client library
// (libpipewire-0.3), for a desktop whose sound server is PipeWire.
//
// Device 0 of each direction is the node named in the options, or the
// server's default: the default sink for output; for input the default
// source, which on a server without one is a sink's monitor. Names come
// from the server (the node's description, "Monitor of" it for a monitor)
// with the server's version; platform/sound/pipewire_devices.h has the
// rules. Each open device is a PipeWireStream (platform/sound/pipewire_stream.h)
// on a connection of its own.
//
// A server that stops answering holds no caller for long: the look-ups
// (GetNumDevs, GetDevCaps) and the open run on threads of their own
// (platform/kernel/bounded_call.h) and are given up after a second (no
// device, MMSYSERR_NODRIVER); what was given up goes on for at most
// kGivenUpMs and then ends on its own, touching nothing of the caller's.
//
// THREAD SAFETY: every member may be called from any thread; the backend
// keeps no state but its options and the observer.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "platform/sound/wave_backend.h"
#include "platform/sound/wave_observer.h"

class PipeWireWaveBackend final : public WaveBackend {
 public:
  struct Options {
    // The nodes (node.name) to open; empty: the server's default.
    std::string captureNode;
    std::string playbackNode;
  };
  // How long a given-up look-up or open may still wait for the server.
  static constexpr std::chrono::milliseconds kGivenUp{5000};

  PipeWireWaveBackend();
  explicit PipeWireWaveBackend(Options options);
  ~PipeWireWaveBackend() override;

  // The stamp-lag benchmark's listener (platform/sound/wave_observer.h).
  void SetObserver(WaveObserver* observer);

  UINT GetNumDevs(WaveDirection direction) override;
  MMRESULT GetDevCaps(WaveDirection direction, UINT deviceId, WaveDeviceCaps* caps) override;
  MMRESULT Open(WaveDirection direction, UINT deviceId, const WAVEFORMATEX& format,
                const WaveMessageTarget& target, std::unique_ptr<WaveStream>* stream) override;

 private:
  const std::string& Node(WaveDirection direction) const;

  Options m_options;
  // Shared with the streams, which may outlive the backend.
  std::shared_ptr<std::atomic<WaveObserver*>> m_observer =
      std::make_shared<std::atomic<WaveObserver*>>(nullptr);
};
