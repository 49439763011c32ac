
#include "platform/sound/wave_backend.h"

namespace {

// The backend before one is installed: a machine without sound devices.
class NoDevices final : public WaveBackend {
 public:
  UINT InGetNumDevs() override { return 0; }
  MMRESULT InGetDevCaps(UINT_PTR, WAVEINCAPS*, UINT) override { return MMSYSERR_BADDEVICEID; }
  MMRESULT InOpen(HWAVEIN*, UINT, const WAVEFORMATEX*, DWORD_PTR, DWORD_PTR, DWORD) override {
    return MMSYSERR_BADDEVICEID;
  }
  MMRESULT InPrepareHeader(HWAVEIN, WAVEHDR*, UINT) override { return MMSYSERR_INVALHANDLE; }
  MMRESULT InUnprepareHeader(HWAVEIN, WAVEHDR*, UINT) override { return MMSYSERR_INVALHANDLE; }
  MMRESULT InAddBuffer(HWAVEIN, WAVEHDR*, UINT) override { return MMSYSERR_INVALHANDLE; }
  MMRESULT InStart(HWAVEIN) override { return MMSYSERR_INVALHANDLE; }
  MMRESULT InReset(HWAVEIN) override { return MMSYSERR_INVALHANDLE; }
  MMRESULT InClose(HWAVEIN) override { return MMSYSERR_INVALHANDLE; }
  UINT OutGetNumDevs() override { return 0; }
  MMRESULT OutGetDevCaps(UINT_PTR, WAVEOUTCAPS*, UINT) override { return MMSYSERR_BADDEVICEID; }
  MMRESULT OutOpen(HWAVEOUT*, UINT, const WAVEFORMATEX*, DWORD_PTR, DWORD_PTR, DWORD) override {
    return MMSYSERR_BADDEVICEID;
  }
  MMRESULT OutPrepareHeader(HWAVEOUT, WAVEHDR*, UINT) override { return MMSYSERR_INVALHANDLE; }
  MMRESULT OutUnprepareHeader(HWAVEOUT, WAVEHDR*, UINT) override { return MMSYSERR_INVALHANDLE; }
  MMRESULT OutWrite(HWAVEOUT, WAVEHDR*, UINT) override { return MMSYSERR_INVALHANDLE; }
  MMRESULT OutReset(HWAVEOUT) override { return MMSYSERR_INVALHANDLE; }
  MMRESULT OutClose(HWAVEOUT) override { return MMSYSERR_INVALHANDLE; }
  MMRESULT InGetStats(HWAVEIN, WaveDeviceStats*) override { return MMSYSERR_INVALHANDLE; }
  MMRESULT OutGetStats(HWAVEOUT, WaveDeviceStats*) override { return MMSYSERR_INVALHANDLE; }
};

NoDevices g_noDevices;

WaveBackend& B() { return CurrentWaveBackend(); }

}  // namespace

template <>
WaveBackend& InstalledDefault<WaveBackend>() {
  return g_noDevices;
}

UINT waveInGetNumDevs() { return B().InGetNumDevs(); }
MMRESULT waveInGetDevCaps(UINT_PTR id, WAVEINCAPS* caps, UINT size) {
  return B().InGetDevCaps(id, caps, size);
}
MMRESULT waveInOpen(HWAVEIN* device, UINT id, const WAVEFORMATEX* format, DWORD_PTR callback,
                    DWORD_PTR instance, DWORD flags) {
  return B().InOpen(device, id, format, callback, instance, flags);
}
MMRESULT waveInPrepareHeader(HWAVEIN d, WAVEHDR* h, UINT size) {
  return B().InPrepareHeader(d, h, size);
}
MMRESULT waveInUnprepareHeader(HWAVEIN d, WAVEHDR* h, UINT size) {
  return B().InUnprepareHeader(d, h, size);
}
MMRESULT waveInAddBuffer(HWAVEIN d, WAVEHDR* h, UINT size) { return B().InAddBuffer(d, h, size); }
MMRESULT waveInStart(HWAVEIN d) { return B().InStart(d); }
MMRESULT waveInReset(HWAVEIN d) { return B().InReset(d); }
MMRESULT waveInClose(HWAVEIN d) { return B().InClose(d); }

UINT waveOutGetNumDevs() { return B().OutGetNumDevs(); }
MMRESULT waveOutGetDevCaps(UINT_PTR id, WAVEOUTCAPS* caps, UINT size) {
  return B().OutGetDevCaps(id, caps, size);
}
MMRESULT waveOutOpen(HWAVEOUT* device, UINT id, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags) {
  return B().OutOpen(device, id, format, callback, instance, flags);
}
MMRESULT waveOutPrepareHeader(HWAVEOUT d, WAVEHDR* h, UINT size) {
  return B().OutPrepareHeader(d, h, size);
}
MMRESULT waveOutUnprepareHeader(HWAVEOUT d, WAVEHDR* h, UINT size) {
  return B().OutUnprepareHeader(d, h, size);
}
MMRESULT waveOutWrite(HWAVEOUT d, WAVEHDR* h, UINT size) { return B().OutWrite(d, h, size); }
MMRESULT waveOutReset(HWAVEOUT d) { return B().OutReset(d); }
MMRESULT waveOutClose(HWAVEOUT d) { return B().OutClose(d); }

MMRESULT waveInGetStats(HWAVEIN d, WaveDeviceStats* stats) { return B().InGetStats(d, stats); }
MMRESULT waveOutGetStats(HWAVEOUT d, WaveDeviceStats* stats) { return B().OutGetStats(d, stats); }
