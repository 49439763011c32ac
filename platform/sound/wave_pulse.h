// PulseWaveBackend: the wave devices over the PulseAudio server (or
// PipeWire's PulseAudio server), through libpulse: the program's backend
// where such a server answers and ALSA's default device is its plugin
// (platform/sound/wave_backend_choice.h).
//
// Device 0 of each direction is the sink (output) or source (input) named
// in the options, by the server's own names, or the server's default one.
// Its name is the server's description of it, its version the server's
// (platform/sound/sound_server_info.h). Each open device is a PulseStream
// (platform/sound/pulse_stream.h) on a connection of its own; the wave calls
// keep its handle.
//
// THREAD SAFETY: every member may be called from any thread.
//
// A server that stops answering holds no caller for long: the probes
// (GetNumDevs, GetDevCaps) and the open run on threads of their own
// (platform/kernel/bounded_call.h) and are given up after a second (no
// device, no capabilities, MMSYSERR_NODRIVER), while the calls given up
// wait on for the server up to ten seconds; calls on an open device never
// wait for the server (platform/sound/pulse_stream.h).
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/sound/wave_backend.h"
#include "platform/sound/wave_observer.h"

class PulseWaveBackend final : public WaveBackend {
 public:
  struct Options {
    // The server's names of the source and the sink; empty: its defaults.
    std::string captureDevice;
    std::string playbackDevice;
  };

  PulseWaveBackend();
  explicit PulseWaveBackend(Options options);
  PulseWaveBackend(const PulseWaveBackend&) = delete;
  PulseWaveBackend& operator=(const PulseWaveBackend&) = delete;

  void SetObserver(WaveObserver* observer);

  UINT GetNumDevs(WaveDirection direction) override;
  MMRESULT GetDevCaps(WaveDirection direction, UINT deviceId, WaveDeviceCaps* caps) override;
  MMRESULT Open(WaveDirection direction, UINT deviceId, const WAVEFORMATEX& format,
                const WaveMessageTarget& target, std::unique_ptr<WaveStream>* stream) override;

 private:
  const std::string& DeviceName(WaveDirection direction) const;

  Options m_options;
  // Shared with the streams, which may outlive the backend (a stream opened
  // too late is dropped on the thread that opened it).
  std::shared_ptr<std::atomic<WaveObserver*>> m_observer =
      std::make_shared<std::atomic<WaveObserver*>>(nullptr);
};
