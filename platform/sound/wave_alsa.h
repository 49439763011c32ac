// AlsaWaveBackend: the wave devices over ALSA, the program's backend.
//
// Device 0 of each direction is the ALSA device named in the options,
// "default" unless told otherwise: on a desktop that is PulseAudio or
// PipeWire. Each open device is an AlsaStream (platform/sound/alsa_stream.h) with
// its own thread. Each direction is opened once at a time; a second open
// gives MMSYSERR_ALLOCATED, as does a device that another program holds.
// Names and versions: platform/sound/wave_device_identity.h.
//
// THREAD SAFETY: every member may be called from any thread. The backend's
// lock guards the table of open devices and is held through an open and a
// close (so the open and close notices keep their order); calls on an open
// device take only that device's lock.
//
// A sound server that stops answering holds no caller for long: the probes
// (GetNumDevs, GetDevCaps) and the open run on threads of their own
// (platform/bounded_call.h) and are given up after a second (no device, no
// capabilities, MMSYSERR_NODRIVER); calls on an open device are bounded by
// the stream (platform/alsa_stream.h).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/sound/wave_backend.h"
#include "platform/sound/wave_observer.h"

class AlsaStream;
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
    // The calls on the PCMs (platform/alsa_wrapper.h); null: alsa-lib.
    AlsaWrapper* alsa = nullptr;
  };

  AlsaWaveBackend();
  explicit AlsaWaveBackend(Options options);
  // Devices still open are reset and closed, without notices.
  ~AlsaWaveBackend() override;
  AlsaWaveBackend(const AlsaWaveBackend&) = delete;
  AlsaWaveBackend& operator=(const AlsaWaveBackend&) = delete;

  void SetObserver(WaveObserver* observer);

  UINT InGetNumDevs() override;
  MMRESULT InGetDevCaps(UINT_PTR deviceId, WAVEINCAPS* caps, UINT size) override;
  MMRESULT InOpen(HWAVEIN* device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                  DWORD_PTR instance, DWORD flags) override;
  MMRESULT InPrepareHeader(HWAVEIN device, WAVEHDR* header, UINT size) override;
  MMRESULT InUnprepareHeader(HWAVEIN device, WAVEHDR* header, UINT size) override;
  MMRESULT InAddBuffer(HWAVEIN device, WAVEHDR* header, UINT size) override;
  MMRESULT InStart(HWAVEIN device) override;
  MMRESULT InReset(HWAVEIN device) override;
  MMRESULT InClose(HWAVEIN device) override;

  UINT OutGetNumDevs() override;
  MMRESULT OutGetDevCaps(UINT_PTR deviceId, WAVEOUTCAPS* caps, UINT size) override;
  MMRESULT OutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                   DWORD_PTR instance, DWORD flags) override;
  MMRESULT OutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size) override;
  MMRESULT OutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size) override;
  MMRESULT OutWrite(HWAVEOUT device, WAVEHDR* header, UINT size) override;
  MMRESULT OutReset(HWAVEOUT device) override;
  MMRESULT OutClose(HWAVEOUT device) override;
  MMRESULT InGetStats(HWAVEIN device, WaveDeviceStats* stats) override;
  MMRESULT OutGetStats(HWAVEOUT device, WaveDeviceStats* stats) override;

 private:
  struct OpenDevice {
    std::uintptr_t handle = 0;
    DWORD threadId = 0;
    std::shared_ptr<AlsaStream> stream;
  };

  const std::string& PcmName(bool input) const;
  UINT NumDevs(bool input);
  template <typename Caps>
  MMRESULT GetCaps(bool input, UINT_PTR deviceId, Caps* caps, UINT size);
  MMRESULT Open(bool input, std::uintptr_t* handle, UINT deviceId, const WAVEFORMATEX* format,
                DWORD_PTR callback, DWORD flags);
  std::shared_ptr<AlsaStream> Find(bool input, std::uintptr_t handle);
  MMRESULT Close(bool input, std::uintptr_t handle);

  Options m_options;
  // Shared with the streams, which may outlive the backend (a stream whose
  // sound server stopped answering is left to end on its own).
  std::shared_ptr<std::atomic<WaveObserver*>> m_observer =
      std::make_shared<std::atomic<WaveObserver*>>(nullptr);
  std::mutex m_mutex;
  OpenDevice m_open[2];  // [0] input, [1] output; handle 0 when closed
  std::uintptr_t m_nextHandle = 0xA100;
};
