// The wave calls over the installed backend: the In/Out names, the checks
// that need no device and the handles, once for every backend
// (platform/sound/wave_backend.h has the split).
#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/sound/device_name.h"
#include "platform/sound/wave_backend.h"
#include "platform/sound/wave_format.h"
#include "platform/sound/wave_handles.h"

namespace {

// The backend before one is installed: a machine without sound devices.
class NoDevices final : public WaveBackend {
 public:
  UINT GetNumDevs(WaveDirection) override { return 0; }
  // With a count of 0 no id is valid, not even 0, so describing and opening both refuse the id.
  MMRESULT GetDevCaps(WaveDirection, UINT, WaveDeviceCaps*) override {
    return MMSYSERR_BADDEVICEID;
  }
  MMRESULT Open(WaveDirection, UINT, const WAVEFORMATEX&, const WaveMessageTarget&,
                std::unique_ptr<WaveStream>*) override {
    return MMSYSERR_BADDEVICEID;
  }
};

NoDevices g_noDevices;

constexpr WaveDirection kIn = WaveDirection::kIn;
constexpr WaveDirection kOut = WaveDirection::kOut;

// Looked up anew on each call, so a newly installed backend takes effect from the next wave call
// on.
WaveBackend& B() { return CurrentWaveBackend(); }
WaveHandles& Handles() { return WaveHandles::Table(); }

// Both handle types become plain integers so that one set of helpers serves input and output; the
// direction therefore has to travel beside the handle.
std::uintptr_t H(HWAVEIN h) { return reinterpret_cast<std::uintptr_t>(h); }
std::uintptr_t H(HWAVEOUT h) { return reinterpret_cast<std::uintptr_t>(h); }

// The caller gets shared ownership, so the stream object lives until the call on it ends, even if
// another thread closes the handle meanwhile.
std::shared_ptr<WaveStream> Find(WaveDirection direction, std::uintptr_t handle) {
  return Handles().Find(B(), direction, handle);
}

template <typename Caps>
MMRESULT GetCaps(WaveDirection direction, UINT_PTR id, Caps* caps, UINT size) {
  // Where UINT_PTR is 64 bits wide, WAVE_MAPPER widens to 0xFFFFFFFF, while a -1 cast straight to
  // UINT_PTR has all 64 bits set. Both mean the default device.
  if (id == WAVE_MAPPER || id == static_cast<UINT_PTR>(-1)) id = 0;
  // This has to precede the narrowing below: 0x100000000 would otherwise turn into 0 and name the
  // default device.
  if (id > UINT_MAX) return MMSYSERR_BADDEVICEID;
  if (!caps) return MMSYSERR_INVALPARAM;
  WaveDeviceCaps device;
  if (const MMRESULT r = B().GetDevCaps(direction, static_cast<UINT>(id), &device);
      r != MMSYSERR_NOERROR) {
    return r;
  }
  // Zeroed first, so the fields that are not filled below, such as wReserved1 and the output-only
  // dwSupport, come back as 0.
  Caps c{};
  c.wMid = device.mid;
  c.wPid = device.pid;
  c.vDriverVersion = device.version;
  CopyDeviceName(c.szPname, sizeof c.szPname, device.name);
  c.dwFormats = device.formats;
  c.wChannels = device.channels;
  // Copies no more than the caller says it has room for: a size of 4 gets just wMid and wPid, and
  // a size above the struct's leaves the extra bytes untouched.
  std::memcpy(caps, &c, std::min<std::size_t>(size, sizeof c));
  return MMSYSERR_NOERROR;
}

MMRESULT Open(WaveDirection direction, std::uintptr_t* handle, UINT id, const WAVEFORMATEX* format,
              DWORD_PTR callback, DWORD flags) {
  if (!handle) return MMSYSERR_INVALPARAM;
  // An exact comparison: CALLBACK_THREAD combined with any other bit is refused too.
  if (flags != CALLBACK_THREAD) return MMSYSERR_INVALFLAG;
  // The format must pass before it is dereferenced for the table's Open, and a bad one is turned
  // away without reaching the backend.
  if (const MMRESULT r = CheckPcmFormat(format); r != MMSYSERR_NOERROR) return r;
  if (id == WAVE_MAPPER) id = 0;
  return Handles().Open(B(), direction, id, *format, static_cast<DWORD>(callback), handle);
}

MMRESULT Prepare(WaveDirection direction, std::uintptr_t handle, WAVEHDR* header, UINT size) {
  const auto stream = Find(direction, handle);
  return stream ? stream->Prepare(header, size) : MMSYSERR_INVALHANDLE;
}
MMRESULT Unprepare(WaveDirection direction, std::uintptr_t handle, WAVEHDR* header, UINT size) {
  const auto stream = Find(direction, handle);
  return stream ? stream->Unprepare(header, size) : MMSYSERR_INVALHANDLE;
}
// Serves both waveInAddBuffer and waveOutWrite; the stream found decides whether the buffer is
// filled or played.
MMRESULT Queue(WaveDirection direction, std::uintptr_t handle, WAVEHDR* header, UINT size) {
  const auto stream = Find(direction, handle);
  return stream ? stream->Queue(header, size) : MMSYSERR_INVALHANDLE;
}
MMRESULT Reset(WaveDirection direction, std::uintptr_t handle) {
  const auto stream = Find(direction, handle);
  return stream ? stream->Reset() : MMSYSERR_INVALHANDLE;
}
// Goes to the table rather than to the stream, because a successful close must also end the
// handle.
MMRESULT Close(WaveDirection direction, std::uintptr_t handle) {
  return Handles().Close(B(), direction, handle);
}

MMRESULT Stats(WaveDirection direction, std::uintptr_t handle, WaveDeviceStats* stats) {
  const auto stream = Find(direction, handle);
  // The handle is judged before the pointer, so a bad handle with null stats gives
  // MMSYSERR_INVALHANDLE.
  if (!stream) return MMSYSERR_INVALHANDLE;
  if (!stats) return MMSYSERR_INVALPARAM;
  *stats = stream->Stats();
  return MMSYSERR_NOERROR;
}

MMRESULT Position(WaveDirection direction, std::uintptr_t handle, WavePosition* position) {
  const auto stream = Find(direction, handle);
  if (!stream) return MMSYSERR_INVALHANDLE;
  if (!position) return MMSYSERR_INVALPARAM;
  // A stream that returns false here has no position to give, which is reported as unsupported
  // rather than as a failed device.
  return stream->Position(position) ? MMSYSERR_NOERROR : MMSYSERR_NOTSUPPORTED;
}

}  // namespace

template <>
WaveBackend& InstalledDefault<WaveBackend>() {
  return g_noDevices;
}

// By now the derived backend's own members are gone, so streams still in the table must not depend
// on them when they are destroyed here.
WaveBackend::~WaveBackend() { WaveHandles::Table().Forget(*this); }

UINT waveInGetNumDevs() { return B().GetNumDevs(kIn); }
MMRESULT waveInGetDevCaps(UINT_PTR id, WAVEINCAPS* caps, UINT size) {
  return GetCaps(kIn, id, caps, size);
}
MMRESULT waveInOpen(HWAVEIN* device, UINT id, const WAVEFORMATEX* format, DWORD_PTR callback,
                    DWORD_PTR, DWORD flags) {
  std::uintptr_t h = 0;
  // A null device is passed on as a null handle, so the shared Open refuses it. The handle goes
  // through a local and is stored only on success; a failed open leaves the caller's variable as
  // it was.
  const MMRESULT r = Open(kIn, device ? &h : nullptr, id, format, callback, flags);
  if (r == MMSYSERR_NOERROR) *device = reinterpret_cast<HWAVEIN>(h);
  return r;
}
MMRESULT waveInPrepareHeader(HWAVEIN d, WAVEHDR* h, UINT size) {
  return Prepare(kIn, H(d), h, size);
}
MMRESULT waveInUnprepareHeader(HWAVEIN d, WAVEHDR* h, UINT size) {
  return Unprepare(kIn, H(d), h, size);
}
MMRESULT waveInAddBuffer(HWAVEIN d, WAVEHDR* h, UINT size) { return Queue(kIn, H(d), h, size); }
// Only input has a start call, so the lookup stands here and not in a helper shared by both
// directions.
MMRESULT waveInStart(HWAVEIN d) {
  const auto stream = Find(kIn, H(d));
  return stream ? stream->Start() : MMSYSERR_INVALHANDLE;
}
MMRESULT waveInReset(HWAVEIN d) { return Reset(kIn, H(d)); }
MMRESULT waveInClose(HWAVEIN d) { return Close(kIn, H(d)); }

UINT waveOutGetNumDevs() { return B().GetNumDevs(kOut); }
MMRESULT waveOutGetDevCaps(UINT_PTR id, WAVEOUTCAPS* caps, UINT size) {
  return GetCaps(kOut, id, caps, size);
}
MMRESULT waveOutOpen(HWAVEOUT* device, UINT id, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR, DWORD flags) {
  std::uintptr_t h = 0;
  // As in waveInOpen, the unnamed instance argument is ignored and nothing is written to the
  // caller's handle on failure.
  const MMRESULT r = Open(kOut, device ? &h : nullptr, id, format, callback, flags);
  if (r == MMSYSERR_NOERROR) *device = reinterpret_cast<HWAVEOUT>(h);
  return r;
}
MMRESULT waveOutPrepareHeader(HWAVEOUT d, WAVEHDR* h, UINT size) {
  return Prepare(kOut, H(d), h, size);
}
MMRESULT waveOutUnprepareHeader(HWAVEOUT d, WAVEHDR* h, UINT size) {
  return Unprepare(kOut, H(d), h, size);
}
MMRESULT waveOutWrite(HWAVEOUT d, WAVEHDR* h, UINT size) { return Queue(kOut, H(d), h, size); }
MMRESULT waveOutReset(HWAVEOUT d) { return Reset(kOut, H(d)); }
MMRESULT waveOutClose(HWAVEOUT d) { return Close(kOut, H(d)); }

MMRESULT waveInGetStats(HWAVEIN d, WaveDeviceStats* stats) { return Stats(kIn, H(d), stats); }
MMRESULT waveOutGetStats(HWAVEOUT d, WaveDeviceStats* stats) { return Stats(kOut, H(d), stats); }
MMRESULT waveInGetPosition(HWAVEIN d, WavePosition* position) {
  return Position(kIn, H(d), position);
}
MMRESULT waveOutGetPosition(HWAVEOUT d, WavePosition* position) {
  return Position(kOut, H(d), position);
}
