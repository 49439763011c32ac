// AlsaWaveBackend: the wave devices over ALSA, the program's backend.
//
// Device 0 of each direction is the ALSA device named in the options,
// "default" unless told otherwise: on a desktop that is PulseAudio or
// PipeWire. Each open device is an AlsaStream (platform/sound/alsa_stream.h)
// with its own thread; the wave calls keep its handle. A device that
// another program holds gives MMSYSERR_ALLOCATED at the open. Names and
// versions: platform/sound/wave_device_identity.h.
//
// THREAD SAFETY: every member may be called from any thread.
//
// A sound server that stops answering holds no caller for long: the probes
// (GetNumDevs, GetDevCaps) and the open run on threads of their own
// (platform/kernel/bounded_call.h) and are given up after a second (no
// device, no capabilities, MMSYSERR_NODRIVER); calls on an open device are
// bounded by the stream (platform/sound/alsa_stream.h).
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/sound/wave_backend.h"
#include "platform/sound/wave_observer.h"

class AlsaWrapper;

class AlsaWaveBackend final : public WaveBackend {
 public:
  struct Options {
    std::string captureDevice = "default";
    std::string playbackDevice = "default";
    // Whether a device that another program holds counts as present (its
    // open then gives MMSYSERR_ALLOCATED), or as none, like a device that
    // is not there.
    bool busyIsPresent = true;
    // The calls on the PCMs (platform/sound/alsa_wrapper.h); null: alsa-lib.
    AlsaWrapper* alsa = nullptr;
  };

  AlsaWaveBackend();
  explicit AlsaWaveBackend(Options options);
  AlsaWaveBackend(const AlsaWaveBackend&) = delete;
  AlsaWaveBackend& operator=(const AlsaWaveBackend&) = delete;

  void SetObserver(WaveObserver* observer);

  // A device this backend holds open counts as present without a probe.
  UINT GetNumDevs(WaveDirection direction) override;
  MMRESULT GetDevCaps(WaveDirection direction, UINT deviceId, WaveDeviceCaps* caps) override;
  MMRESULT Open(WaveDirection direction, UINT deviceId, const WAVEFORMATEX& format,
                const WaveMessageTarget& target, std::unique_ptr<WaveStream>* stream) override;

 private:
  const std::string& PcmName(WaveDirection direction) const;

  Options m_options;
  // Shared with the streams, which may outlive the backend (a stream whose
  // sound server stopped answering is left to end on its own).
  std::shared_ptr<std::atomic<WaveObserver*>> m_observer =
      std::make_shared<std::atomic<WaveObserver*>>(nullptr);
  // Of each direction, what the stream open there holds while its PCM may
  // be open (AlsaStream::Setup::presence).
  std::mutex m_mutex;
  std::array<std::weak_ptr<const void>, 2> m_presence;  // [0] input, [1] output
};
