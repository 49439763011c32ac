#include "platform/sound/wave_alsa.h"

#include <cstring>

#include "platform/kernel/bounded_call.h"
#include "platform/kernel/message_queue.h"
#include "platform/sound/alsa_errors.h"
#include "platform/sound/alsa_stream.h"
#include "platform/sound/device_name.h"
#include "platform/sound/wave_device_identity.h"
#include "platform/sound/wave_format.h"

namespace {

std::uintptr_t H(HWAVEIN h) { return reinterpret_cast<std::uintptr_t>(h); }
std::uintptr_t H(HWAVEOUT h) { return reinterpret_cast<std::uintptr_t>(h); }
std::size_t Slot(bool input) { return input ? 0 : 1; }
}  // namespace

AlsaWaveBackend::AlsaWaveBackend() : AlsaWaveBackend(Options{}) {}
AlsaWaveBackend::AlsaWaveBackend(Options options) : m_options(std::move(options)) {
  SilenceAlsaErrorMessages();
}

AlsaWaveBackend::~AlsaWaveBackend() {
  for (OpenDevice& d : m_open) {
    if (d.stream) {
      d.stream->Reset();
      d.stream->Close();
    }
  }
}

void AlsaWaveBackend::SetObserver(WaveObserver* observer) { m_observer->store(observer); }

const std::string& AlsaWaveBackend::PcmName(bool input) const {
  return input ? m_options.captureDevice : m_options.playbackDevice;
}

UINT AlsaWaveBackend::NumDevs(bool input) {
  {
    std::lock_guard lock(m_mutex);
    if (m_open[Slot(input)].stream) return 1;
  }
  return CallWithin(
             kSoundStackAnswer,
             [name = PcmName(input), input, alsa = m_options.alsa, busy = m_options.busyIsPresent] {
               return AlsaStream::Exists(name, input, alsa, busy);
             }).value_or(false)
             ? 1
             : 0;
}

template <typename Caps>
MMRESULT AlsaWaveBackend::GetCaps(bool input, UINT_PTR id, Caps* caps, UINT size) {
  if (id != 0 && id != WAVE_MAPPER && id != static_cast<UINT_PTR>(-1)) return MMSYSERR_BADDEVICEID;
  if (!caps) return MMSYSERR_INVALPARAM;
  if (NumDevs(input) == 0) return MMSYSERR_BADDEVICEID;
  const std::optional<WaveDeviceIdentity> found =
      CallWithin(kSoundStackAnswer,
                 [name = PcmName(input), input] { return IdentifyAlsaDevice(name, input); });
  if (!found) return MMSYSERR_NODRIVER;  // no answer in time
  const WaveDeviceIdentity& identity = *found;
  Caps c{};
  c.vDriverVersion = identity.version;
  CopyDeviceName(c.szPname, sizeof c.szPname, identity.name);
  c.wChannels = 2;
  std::memcpy(caps, &c, std::min<std::size_t>(size, sizeof c));
  return MMSYSERR_NOERROR;
}

MMRESULT AlsaWaveBackend::Open(bool input, std::uintptr_t* handle, UINT id,
                               const WAVEFORMATEX* format, DWORD_PTR callback, DWORD flags) {
  if (!handle) return MMSYSERR_INVALPARAM;
  if (flags != CALLBACK_THREAD) return MMSYSERR_INVALFLAG;
  if (id != 0 && id != WAVE_MAPPER) return MMSYSERR_BADDEVICEID;
  if (const MMRESULT r = CheckPcmFormat(format); r != MMSYSERR_NOERROR) return r;

  std::lock_guard lock(m_mutex);
  OpenDevice& slot = m_open[Slot(input)];
  if (slot.stream) return MMSYSERR_ALLOCATED;
  AlsaStream::Setup setup;
  setup.pcmName = PcmName(input);
  setup.input = input;
  setup.format = *format;
  setup.threadId = static_cast<DWORD>(callback);
  setup.handle = static_cast<WPARAM>(m_nextHandle);
  setup.observer = m_observer;
  setup.alsa = m_options.alsa;
  // A stream opened too late is closed on the opening thread, when its
  // result is dropped.
  auto opened = CallWithin(kSoundStackAnswer, [setup] {
    std::unique_ptr<AlsaStream> s;
    const MMRESULT r = AlsaStream::Open(setup, &s);
    return std::make_pair(r, std::shared_ptr<AlsaStream>(std::move(s)));
  });
  if (!opened) return MMSYSERR_NODRIVER;  // no answer in time
  if (opened->first != MMSYSERR_NOERROR) return opened->first;
  std::shared_ptr<AlsaStream> stream = std::move(opened->second);
  if (!PostThreadMessage(setup.threadId, input ? MM_WIM_OPEN : MM_WOM_OPEN, setup.handle, 0)) {
    stream->Close();
    return MMSYSERR_INVALPARAM;
  }
  slot.handle = m_nextHandle;
  slot.threadId = setup.threadId;
  slot.stream = std::move(stream);
  m_nextHandle += 0x10;
  *handle = slot.handle;
  return MMSYSERR_NOERROR;
}

std::shared_ptr<AlsaStream> AlsaWaveBackend::Find(bool input, std::uintptr_t handle) {
  std::lock_guard lock(m_mutex);
  const OpenDevice& slot = m_open[Slot(input)];
  if (handle == 0 || slot.handle != handle) return nullptr;
  return slot.stream;
}

MMRESULT AlsaWaveBackend::Close(bool input, std::uintptr_t handle) {
  std::shared_ptr<AlsaStream> closed;
  {
    std::lock_guard lock(m_mutex);
    OpenDevice& slot = m_open[Slot(input)];
    if (handle == 0 || slot.handle != handle) return MMSYSERR_INVALHANDLE;
    if (const MMRESULT r = slot.stream->Close(); r != MMSYSERR_NOERROR) return r;
    PostThreadMessage(slot.threadId, input ? MM_WIM_CLOSE : MM_WOM_CLOSE, slot.handle, 0);
    closed = std::move(slot.stream);
    slot = OpenDevice{};
  }
  closed.reset();  // closes the PCM, outside the lock
  return MMSYSERR_NOERROR;
}

UINT AlsaWaveBackend::InGetNumDevs() { return NumDevs(true); }
UINT AlsaWaveBackend::OutGetNumDevs() { return NumDevs(false); }

MMRESULT AlsaWaveBackend::InGetDevCaps(UINT_PTR id, WAVEINCAPS* caps, UINT size) {
  return GetCaps(true, id, caps, size);
}
MMRESULT AlsaWaveBackend::OutGetDevCaps(UINT_PTR id, WAVEOUTCAPS* caps, UINT size) {
  return GetCaps(false, id, caps, size);
}

MMRESULT AlsaWaveBackend::InOpen(HWAVEIN* device, UINT id, const WAVEFORMATEX* format,
                                 DWORD_PTR callback, DWORD_PTR, DWORD flags) {
  std::uintptr_t h = 0;
  const MMRESULT r = Open(true, device ? &h : nullptr, id, format, callback, flags);
  if (r == MMSYSERR_NOERROR) *device = reinterpret_cast<HWAVEIN>(h);
  return r;
}
MMRESULT AlsaWaveBackend::OutOpen(HWAVEOUT* device, UINT id, const WAVEFORMATEX* format,
                                  DWORD_PTR callback, DWORD_PTR, DWORD flags) {
  std::uintptr_t h = 0;
  const MMRESULT r = Open(false, device ? &h : nullptr, id, format, callback, flags);
  if (r == MMSYSERR_NOERROR) *device = reinterpret_cast<HWAVEOUT>(h);
  return r;
}

MMRESULT AlsaWaveBackend::InPrepareHeader(HWAVEIN d, WAVEHDR* h, UINT size) {
  auto s = Find(true, H(d));
  return s ? s->Prepare(h, size, true) : MMSYSERR_INVALHANDLE;
}
MMRESULT AlsaWaveBackend::InUnprepareHeader(HWAVEIN d, WAVEHDR* h, UINT size) {
  auto s = Find(true, H(d));
  return s ? s->Prepare(h, size, false) : MMSYSERR_INVALHANDLE;
}
MMRESULT AlsaWaveBackend::InAddBuffer(HWAVEIN d, WAVEHDR* h, UINT size) {
  auto s = Find(true, H(d));
  return s ? s->Queue(h, size) : MMSYSERR_INVALHANDLE;
}
MMRESULT AlsaWaveBackend::InStart(HWAVEIN d) {
  auto s = Find(true, H(d));
  return s ? s->Start() : MMSYSERR_INVALHANDLE;
}
MMRESULT AlsaWaveBackend::InReset(HWAVEIN d) {
  auto s = Find(true, H(d));
  return s ? s->Reset() : MMSYSERR_INVALHANDLE;
}
MMRESULT AlsaWaveBackend::InClose(HWAVEIN d) { return Close(true, H(d)); }

MMRESULT AlsaWaveBackend::OutPrepareHeader(HWAVEOUT d, WAVEHDR* h, UINT size) {
  auto s = Find(false, H(d));
  return s ? s->Prepare(h, size, true) : MMSYSERR_INVALHANDLE;
}
MMRESULT AlsaWaveBackend::OutUnprepareHeader(HWAVEOUT d, WAVEHDR* h, UINT size) {
  auto s = Find(false, H(d));
  return s ? s->Prepare(h, size, false) : MMSYSERR_INVALHANDLE;
}
MMRESULT AlsaWaveBackend::OutWrite(HWAVEOUT d, WAVEHDR* h, UINT size) {
  auto s = Find(false, H(d));
  return s ? s->Queue(h, size) : MMSYSERR_INVALHANDLE;
}
MMRESULT AlsaWaveBackend::OutReset(HWAVEOUT d) {
  auto s = Find(false, H(d));
  return s ? s->Reset() : MMSYSERR_INVALHANDLE;
}
MMRESULT AlsaWaveBackend::OutClose(HWAVEOUT d) { return Close(false, H(d)); }

MMRESULT AlsaWaveBackend::InGetStats(HWAVEIN d, WaveDeviceStats* stats) {
  auto s = Find(true, H(d));
  if (!s) return MMSYSERR_INVALHANDLE;
  if (!stats) return MMSYSERR_INVALPARAM;
  *stats = s->Stats();
  return MMSYSERR_NOERROR;
}
MMRESULT AlsaWaveBackend::OutGetStats(HWAVEOUT d, WaveDeviceStats* stats) {
  auto s = Find(false, H(d));
  if (!s) return MMSYSERR_INVALHANDLE;
  if (!stats) return MMSYSERR_INVALPARAM;
  *stats = s->Stats();
  return MMSYSERR_NOERROR;
}
