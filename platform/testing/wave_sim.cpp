#include "platform/testing/wave_sim.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <random>

#include "platform/kernel/clock.h"
#include "platform/kernel/message_queue.h"
#include "platform/sound/device_name.h"
#include "platform/sound/wave_format.h"
#include "platform/sound/wave_header.h"

namespace {

constexpr std::size_t kDirs = 2;
std::size_t Index(SimDirection dir) { return dir == SimDirection::kIn ? 0 : 1; }

struct Fault {
  MMRESULT result = MMSYSERR_NOERROR;
  unsigned skip = 0;
  unsigned times = 0;  // 0: every call
  bool armed = false;
};

// The card's clock for one open: maps time since the open (system ms) to
// the position of the card's stream (card ms) and back.
class CardClock {
 public:
  explicit CardClock(const SimCardTiming& timing)
      : m_rate(std::max(1e-6, 1.0 + timing.driftPpm / 1e6)), m_events(timing.events) {
    std::stable_sort(
        m_events.begin(), m_events.end(),
        [](const SimClockEvent& a, const SimClockEvent& b) { return a.atMs < b.atMs; });
  }

  double PositionAt(double t) const {
    double t0 = 0, p = 0;
    for (const SimClockEvent& ev : m_events) {
      const double at = std::max<double>(ev.atMs, t0);
      if (t < at) return p + (t - t0) * m_rate;
      p += (at - t0) * m_rate;
      t0 = at;
      if (ev.kind == SimClockEvent::Kind::kStall) {
        if (t < at + ev.ms) return p;
        t0 = at + ev.ms;
      } else {
        p += ev.ms;
      }
    }
    return p + (t - t0) * m_rate;
  }

  double TimeOf(double position) const {
    double t0 = 0, p = 0;
    for (const SimClockEvent& ev : m_events) {
      const double at = std::max<double>(ev.atMs, t0);
      const double segmentEnd = p + (at - t0) * m_rate;
      if (position <= segmentEnd) return t0 + (position - p) / m_rate;
      p = segmentEnd;
      t0 = at;
      if (ev.kind == SimClockEvent::Kind::kStall) {
        t0 = at + ev.ms;
      } else {
        p += ev.ms;
        if (position <= p) return t0;
      }
    }
    return t0 + (position - p) / m_rate;
  }

 private:
  double m_rate;
  std::vector<SimClockEvent> m_events;
};

struct Entry {
  WAVEHDR* header = nullptr;
  bool placed = false;  // has a span in the stream
  double startPos = 0;
  double endPos = 0;
  DWORD jitter = 0;
  std::optional<std::int64_t> returnAt;  // ms since the open, once it is the head
};

struct Device {
  SimDirection dir = SimDirection::kIn;
  std::uintptr_t handle = 0;
  DWORD threadId = 0;
  WAVEFORMATEX format;
  double bytesPerMs = 16;
  Clock* clock = nullptr;
  DWORD originMs = 0;
  CardClock cardClock;
  SimCardTiming timing;
  std::mt19937 rng;

  std::deque<Entry> queue;
  bool started = false;     // input: recording
  bool failed = false;      // stopped working
  bool anyWritten = false;  // output: a buffer was played since the open or reset
  unsigned xruns = 0;       // this device's overruns or underruns since the open
  double streamEnd = 0;     // where the next buffer's span begins at the earliest
  std::int64_t lastReturn = std::numeric_limits<std::int64_t>::min();

  std::uint64_t token = 0;  // the one clock callback that is current
  bool armed = false;
  std::int64_t armedAt = 0;

  Device(const SimCardTiming& t) : cardClock(t), timing(t), rng(t.seed) {}

  std::int64_t NowRel() const {
    return static_cast<std::int64_t>(static_cast<DWORD>(clock->NowMs() - originMs));
  }
  double PositionNow() const { return cardClock.PositionAt(static_cast<double>(NowRel())); }
};

struct Arm {
  Clock* clock;
  DWORD dueMs;
  SimDirection dir;
  std::uintptr_t handle;
  std::uint64_t token;
};

}  // namespace

struct SimulatedSoundCard::Core : std::enable_shared_from_this<Core> {
  mutable std::mutex mutex;
  std::array<std::vector<SimDeviceInfo>, kDirs> devices;
  std::array<SimCardTiming, kDirs> timing;
  std::array<bool, kDirs> busy{};
  std::array<Fault, static_cast<std::size_t>(WaveCall::kCount)> faults{};
  std::array<unsigned, static_cast<std::size_t>(WaveCall::kCount)> calls{};
  unsigned shortCount = 0;
  DWORD shortBytes = 0;
  std::array<unsigned, kDirs> nullCount{};
  std::array<bool, kDirs> nullReplace{};
  WaveObserver* observer = nullptr;

  std::array<std::unique_ptr<Device>, kDirs> open;
  std::array<unsigned, kDirs> opens{};
  std::array<std::vector<SimBufferRecord>, kDirs> submitted;
  std::array<std::vector<SimBufferRecord>, kDirs> returned;
  std::vector<BYTE> played;
  unsigned underruns = 0;
  unsigned overruns = 0;
  std::uintptr_t nextHandle = 0x5100;

  // --- scripting ---
  std::optional<MMRESULT> Scripted(WaveCall call) {
    const auto i = static_cast<std::size_t>(call);
    ++calls[i];
    Fault& f = faults[i];
    if (!f.armed) return std::nullopt;
    if (f.skip > 0) {
      --f.skip;
      return std::nullopt;
    }
    if (f.times > 0 && --f.times == 0) f.armed = false;
    return f.result;
  }

  MMRESULT Stats(SimDirection dir, std::uintptr_t handle, WaveDeviceStats* stats) {
    std::lock_guard lock(mutex);
    const Device* d = Find(dir, handle);
    if (!d) return MMSYSERR_INVALHANDLE;
    if (!stats) return MMSYSERR_INVALPARAM;
    *stats = WaveDeviceStats{};
    stats->xruns = d->xruns;
    stats->failed = d->failed ? TRUE : FALSE;
    std::snprintf(stats->source, sizeof stats->source, "simulated");
    return MMSYSERR_NOERROR;
  }

  Device* Find(SimDirection dir, std::uintptr_t handle) {
    Device* d = open[Index(dir)].get();
    return d && handle != 0 && d->handle == handle ? d : nullptr;
  }

  // --- the stream ---
  void Place(Device& d, Entry& e) {
    const double now = d.PositionNow();
    if (now > d.streamEnd) {
      if (d.dir == SimDirection::kOut && d.anyWritten) {
        ++underruns;
        ++d.xruns;
      }
      if (d.dir == SimDirection::kIn && d.lastReturn != std::numeric_limits<std::int64_t>::min()) {
        ++overruns;
        ++d.xruns;
      }
    }
    e.startPos = std::max(now, d.streamEnd);
    e.endPos = e.startPos + e.header->dwBufferLength / d.bytesPerMs;
    e.placed = true;
    e.jitter =
        d.timing.jitterMs ? std::uniform_int_distribution<DWORD>(0, d.timing.jitterMs)(d.rng) : 0;
    d.streamEnd = e.endPos;
    if (d.dir == SimDirection::kOut) d.anyWritten = true;
  }

  std::int64_t ReturnAt(Device& d, Entry& e) {
    if (!e.returnAt) {
      const double t = d.cardClock.TimeOf(e.endPos);
      auto due = static_cast<std::int64_t>(std::ceil(t - 1e-6)) + e.jitter;
      e.returnAt = std::max(due, d.lastReturn);
    }
    return *e.returnAt;
  }

  // The ramp that the input records, from stream position `pos`.
  void Record(const Device& d, WAVEHDR* h, double pos, DWORD bytes) {
    const WAVEFORMATEX& f = d.format;
    auto sample = static_cast<std::uint64_t>(std::llround(pos * f.nSamplesPerSec / 1000.0));
    BYTE* out = reinterpret_cast<BYTE*>(h->lpData);
    const DWORD frames = bytes / f.nBlockAlign;
    for (DWORD k = 0; k < frames; ++k, ++sample) {
      for (WORD c = 0; c < f.nChannels; ++c) {
        if (f.wBitsPerSample == 16) {
          *out++ = static_cast<BYTE>(sample & 0xFF);
          *out++ = static_cast<BYTE>((sample >> 8) & 0xFF);
        } else {
          *out++ = static_cast<BYTE>(sample & 0xFF);
        }
      }
    }
  }

  void Post(Device& d, WAVEHDR* h, DWORD bytes, bool byReset) {
    const std::size_t i = Index(d.dir);
    const UINT msg = d.dir == SimDirection::kIn ? MM_WIM_DATA : MM_WOM_DONE;
    const auto wp = static_cast<WPARAM>(d.handle);
    MarkHeaderDone(h);
    returned[i].push_back({d.clock->NowMs(), h, bytes, byReset});
    if (nullCount[i] > 0) {
      --nullCount[i];
      PostThreadMessage(d.threadId, msg, wp, 0);
      if (nullReplace[i]) return;
    }
    PostThreadMessage(d.threadId, msg, wp, reinterpret_cast<LPARAM>(h));
  }

  void Complete(Device& d, Entry& e) {
    WAVEHDR* h = e.header;
    DWORD bytes = h->dwBufferLength;
    if (d.dir == SimDirection::kIn) {
      bytes -= bytes % d.format.nBlockAlign;
      if (shortCount > 0) {
        --shortCount;
        bytes = std::min(bytes, shortBytes);
      }
      Record(d, h, e.startPos, bytes);
      h->dwBytesRecorded = bytes;
    } else {
      const BYTE* data = reinterpret_cast<const BYTE*>(h->lpData);
      played.insert(played.end(), data, data + h->dwBufferLength);
    }
    d.lastReturn = *e.returnAt;
    Post(d, h, bytes, false);
  }

  // Returns every buffer the device holds, as a reset does.
  void ReturnAll(Device& d) {
    const double now = d.PositionNow();
    while (!d.queue.empty()) {
      Entry e = d.queue.front();
      d.queue.pop_front();
      DWORD bytes = 0;
      if (d.dir == SimDirection::kIn) {
        if (e.placed && !d.failed && now > e.startPos) {
          const double ms = std::min(now, e.endPos) - e.startPos;
          bytes = std::min<DWORD>(e.header->dwBufferLength, static_cast<DWORD>(ms * d.bytesPerMs));
          bytes -= bytes % d.format.nBlockAlign;
          Record(d, e.header, e.startPos, bytes);
        }
        e.header->dwBytesRecorded = bytes;
      }
      Post(d, e.header, bytes, true);
    }
    d.armed = false;
    ++d.token;
    d.streamEnd = now;
    d.anyWritten = false;
  }

  // Which callback the device needs now, if any; to be scheduled once the
  // lock is released.
  std::optional<Arm> Rearm(Device& d) {
    if (d.failed || d.queue.empty() || !d.queue.front().placed) {
      d.armed = false;
      return std::nullopt;
    }
    const std::int64_t at = ReturnAt(d, d.queue.front());
    if (d.armed && d.armedAt == at) return std::nullopt;
    d.armed = true;
    d.armedAt = at;
    ++d.token;
    return Arm{d.clock, static_cast<DWORD>(d.originMs + static_cast<DWORD>(at)), d.dir, d.handle,
               d.token};
  }

  void Schedule(const std::optional<Arm>& arm) {
    if (!arm) return;
    std::weak_ptr<Core> weak = weak_from_this();
    Arm a = *arm;
    a.clock->Schedule(a.dueMs, [weak, a] {
      if (auto core = weak.lock()) core->OnTimer(a);
    });
  }

  void OnTimer(const Arm& a) {
    const auto readyAt = std::chrono::steady_clock::now();
    std::optional<Arm> next;
    {
      std::lock_guard lock(mutex);
      Device* d = Find(a.dir, a.handle);
      if (!d || d->token != a.token || !d->armed || d->failed) return;
      d->armed = false;
      const std::int64_t now = d->NowRel();
      while (!d->queue.empty() && d->queue.front().placed &&
             ReturnAt(*d, d->queue.front()) <= now) {
        Entry e = d->queue.front();
        d->queue.pop_front();
        if (observer) observer->OnBufferReady(a.dir == SimDirection::kIn, e.header, readyAt);
        Complete(*d, e);
      }
      next = Rearm(*d);
    }
    Schedule(next);
  }

  // --- calls common to both directions ---
  template <typename Caps>
  MMRESULT GetCaps(SimDirection dir, WaveCall call, UINT_PTR id, Caps* caps, UINT size) {
    std::lock_guard lock(mutex);
    if (auto r = Scripted(call)) return *r;
    const auto& list = devices[Index(dir)];
    if (id == WAVE_MAPPER || id == static_cast<UINT_PTR>(-1)) id = 0;
    if (id >= list.size()) return MMSYSERR_BADDEVICEID;
    if (!caps) return MMSYSERR_INVALPARAM;
    Caps c{};
    const SimDeviceInfo& info = list[id];
    c.wMid = info.mid;
    c.wPid = info.pid;
    c.vDriverVersion = info.version;
    CopyDeviceName(c.szPname, sizeof c.szPname, info.name);
    c.wChannels = info.channels;
    std::memcpy(caps, &c, std::min<std::size_t>(size, sizeof c));
    return MMSYSERR_NOERROR;
  }

  MMRESULT Open(SimDirection dir, WaveCall call, std::uintptr_t* handleOut, UINT id,
                const WAVEFORMATEX* format, DWORD_PTR callback, DWORD flags) {
    std::lock_guard lock(mutex);
    if (auto r = Scripted(call)) return *r;
    const std::size_t i = Index(dir);
    if (!handleOut) return MMSYSERR_INVALPARAM;
    if (flags != CALLBACK_THREAD) return MMSYSERR_INVALFLAG;
    if (devices[i].empty() || (id != WAVE_MAPPER && id >= devices[i].size()))
      return MMSYSERR_BADDEVICEID;
    if (const MMRESULT r = CheckPcmFormat(format); r != MMSYSERR_NOERROR) return r;
    if (busy[i] || open[i]) return MMSYSERR_ALLOCATED;

    auto d = std::make_unique<Device>(timing[i]);
    d->dir = dir;
    d->handle = nextHandle;
    nextHandle += 0x10;
    d->threadId = static_cast<DWORD>(callback);
    d->format = *format;
    d->bytesPerMs = format->nAvgBytesPerSec / 1000.0;
    d->clock = &CurrentClock();
    d->originMs = d->clock->NowMs();
    const UINT msg = dir == SimDirection::kIn ? MM_WIM_OPEN : MM_WOM_OPEN;
    *handleOut = d->handle;
    if (!PostThreadMessage(d->threadId, msg, static_cast<WPARAM>(d->handle), 0)) {
      *handleOut = 0;
      return MMSYSERR_INVALPARAM;
    }
    open[i] = std::move(d);
    ++opens[i];
    return MMSYSERR_NOERROR;
  }

  MMRESULT Prepare(SimDirection dir, WaveCall call, std::uintptr_t h, WAVEHDR* header, UINT size,
                   bool prepare) {
    std::lock_guard lock(mutex);
    if (auto r = Scripted(call)) return *r;
    if (!Find(dir, h)) return MMSYSERR_INVALHANDLE;
    return prepare ? PrepareWaveHeader(header, size) : UnprepareWaveHeader(header, size);
  }

  MMRESULT Queue(SimDirection dir, WaveCall call, std::uintptr_t h, WAVEHDR* header, UINT size) {
    std::optional<Arm> arm;
    {
      std::lock_guard lock(mutex);
      if (auto r = Scripted(call)) return *r;
      Device* d = Find(dir, h);
      if (!d) return MMSYSERR_INVALHANDLE;
      if (const MMRESULT r = CheckQueueableHeader(header, size); r != MMSYSERR_NOERROR) return r;
      if (d->failed) return MMSYSERR_NODRIVER;
      MarkHeaderQueued(header);
      if (dir == SimDirection::kIn) header->dwBytesRecorded = 0;
      submitted[Index(dir)].push_back({d->clock->NowMs(), header, header->dwBufferLength, false});
      Entry e;
      e.header = header;
      d->queue.push_back(e);
      if (dir == SimDirection::kOut || d->started) Place(*d, d->queue.back());
      arm = Rearm(*d);
    }
    Schedule(arm);
    return MMSYSERR_NOERROR;
  }

  MMRESULT Start(std::uintptr_t h) {
    std::optional<Arm> arm;
    {
      std::lock_guard lock(mutex);
      if (auto r = Scripted(WaveCall::kInStart)) return *r;
      Device* d = Find(SimDirection::kIn, h);
      if (!d) return MMSYSERR_INVALHANDLE;
      if (d->failed) return MMSYSERR_NODRIVER;
      if (d->started) return MMSYSERR_NOERROR;
      d->started = true;
      d->streamEnd = d->PositionNow();
      for (Entry& e : d->queue) Place(*d, e);
      arm = Rearm(*d);
    }
    Schedule(arm);
    return MMSYSERR_NOERROR;
  }

  MMRESULT Reset(SimDirection dir, WaveCall call, std::uintptr_t h) {
    std::lock_guard lock(mutex);
    if (auto r = Scripted(call)) return *r;
    Device* d = Find(dir, h);
    if (!d) return MMSYSERR_INVALHANDLE;
    ReturnAll(*d);
    d->started = false;
    return MMSYSERR_NOERROR;
  }

  MMRESULT Close(SimDirection dir, WaveCall call, std::uintptr_t h) {
    std::lock_guard lock(mutex);
    if (auto r = Scripted(call)) return *r;
    Device* d = Find(dir, h);
    if (!d) return MMSYSERR_INVALHANDLE;
    if (!d->queue.empty()) return WAVERR_STILLPLAYING;
    const UINT msg = dir == SimDirection::kIn ? MM_WIM_CLOSE : MM_WOM_CLOSE;
    PostThreadMessage(d->threadId, msg, static_cast<WPARAM>(d->handle), 0);
    open[Index(dir)].reset();
    return MMSYSERR_NOERROR;
  }
};

namespace {
std::uintptr_t H(HWAVEIN h) { return reinterpret_cast<std::uintptr_t>(h); }
std::uintptr_t H(HWAVEOUT h) { return reinterpret_cast<std::uintptr_t>(h); }
}  // namespace

SimulatedSoundCard::SimulatedSoundCard() : m_core(std::make_shared<Core>()) {
  m_core->devices[0] = {SimDeviceInfo{"Simulated input"}};
  m_core->devices[1] = {SimDeviceInfo{"Simulated output"}};
}

// Callbacks still pending on the clock hold only a weak reference: once the
// core is gone they do nothing.
SimulatedSoundCard::~SimulatedSoundCard() = default;

void SimulatedSoundCard::SetDevices(SimDirection dir, std::vector<SimDeviceInfo> devices) {
  std::lock_guard lock(m_core->mutex);
  m_core->devices[Index(dir)] = std::move(devices);
}

void SimulatedSoundCard::SetTiming(SimDirection dir, SimCardTiming timing) {
  std::lock_guard lock(m_core->mutex);
  m_core->timing[Index(dir)] = std::move(timing);
}

void SimulatedSoundCard::SetBusy(SimDirection dir, bool busy) {
  std::lock_guard lock(m_core->mutex);
  m_core->busy[Index(dir)] = busy;
}

void SimulatedSoundCard::FailCall(WaveCall call, MMRESULT result, unsigned skip, unsigned times) {
  std::lock_guard lock(m_core->mutex);
  m_core->faults[static_cast<std::size_t>(call)] = Fault{result, skip, times, true};
}

void SimulatedSoundCard::ClearFaults() {
  std::lock_guard lock(m_core->mutex);
  m_core->faults = {};
  m_core->shortCount = 0;
  m_core->nullCount = {};
}

void SimulatedSoundCard::ShortenInput(unsigned count, DWORD bytesRecorded) {
  std::lock_guard lock(m_core->mutex);
  m_core->shortCount = count;
  m_core->shortBytes = bytesRecorded;
}

void SimulatedSoundCard::InjectNullReturns(SimDirection dir, unsigned count, bool replace) {
  std::lock_guard lock(m_core->mutex);
  m_core->nullCount[Index(dir)] = count;
  m_core->nullReplace[Index(dir)] = replace;
}

void SimulatedSoundCard::FailDevice(SimDirection dir) {
  std::lock_guard lock(m_core->mutex);
  if (Device* d = m_core->open[Index(dir)].get()) {
    if (d->failed) return;
    d->failed = true;
    d->armed = false;
    ++d->token;
    PostThreadMessage(d->threadId, dir == SimDirection::kIn ? MM_WIM_FAILED : MM_WOM_FAILED,
                      static_cast<WPARAM>(d->handle), MMSYSERR_NODRIVER);
  }
}

void SimulatedSoundCard::SetObserver(WaveObserver* observer) {
  std::lock_guard lock(m_core->mutex);
  m_core->observer = observer;
}

bool SimulatedSoundCard::IsOpen(SimDirection dir) const {
  std::lock_guard lock(m_core->mutex);
  return m_core->open[Index(dir)] != nullptr;
}

unsigned SimulatedSoundCard::Opens(SimDirection dir) const {
  std::lock_guard lock(m_core->mutex);
  return m_core->opens[Index(dir)];
}

unsigned SimulatedSoundCard::Calls(WaveCall call) const {
  std::lock_guard lock(m_core->mutex);
  return m_core->calls[static_cast<std::size_t>(call)];
}

unsigned SimulatedSoundCard::BuffersWithDevice(SimDirection dir) const {
  std::lock_guard lock(m_core->mutex);
  const Device* d = m_core->open[Index(dir)].get();
  return d ? static_cast<unsigned>(d->queue.size()) : 0;
}

std::vector<SimBufferRecord> SimulatedSoundCard::Submitted(SimDirection dir) const {
  std::lock_guard lock(m_core->mutex);
  return m_core->submitted[Index(dir)];
}

std::vector<SimBufferRecord> SimulatedSoundCard::Returned(SimDirection dir) const {
  std::lock_guard lock(m_core->mutex);
  return m_core->returned[Index(dir)];
}

std::vector<BYTE> SimulatedSoundCard::PlayedSound() const {
  std::lock_guard lock(m_core->mutex);
  return m_core->played;
}

unsigned SimulatedSoundCard::Underruns() const {
  std::lock_guard lock(m_core->mutex);
  return m_core->underruns;
}

unsigned SimulatedSoundCard::Overruns() const {
  std::lock_guard lock(m_core->mutex);
  return m_core->overruns;
}

UINT SimulatedSoundCard::InGetNumDevs() {
  std::lock_guard lock(m_core->mutex);
  return static_cast<UINT>(m_core->devices[0].size());
}

MMRESULT SimulatedSoundCard::InGetDevCaps(UINT_PTR id, WAVEINCAPS* caps, UINT size) {
  return m_core->GetCaps(SimDirection::kIn, WaveCall::kInGetDevCaps, id, caps, size);
}

MMRESULT SimulatedSoundCard::InOpen(HWAVEIN* device, UINT id, const WAVEFORMATEX* format,
                                    DWORD_PTR callback, DWORD_PTR, DWORD flags) {
  std::uintptr_t h = 0;
  const MMRESULT r = m_core->Open(SimDirection::kIn, WaveCall::kInOpen, device ? &h : nullptr, id,
                                  format, callback, flags);
  if (device && r == MMSYSERR_NOERROR) *device = reinterpret_cast<HWAVEIN>(h);
  return r;
}

MMRESULT SimulatedSoundCard::InPrepareHeader(HWAVEIN d, WAVEHDR* h, UINT size) {
  return m_core->Prepare(SimDirection::kIn, WaveCall::kInPrepareHeader, H(d), h, size, true);
}

MMRESULT SimulatedSoundCard::InUnprepareHeader(HWAVEIN d, WAVEHDR* h, UINT size) {
  return m_core->Prepare(SimDirection::kIn, WaveCall::kInUnprepareHeader, H(d), h, size, false);
}

MMRESULT SimulatedSoundCard::InAddBuffer(HWAVEIN d, WAVEHDR* h, UINT size) {
  return m_core->Queue(SimDirection::kIn, WaveCall::kInAddBuffer, H(d), h, size);
}

MMRESULT SimulatedSoundCard::InStart(HWAVEIN d) { return m_core->Start(H(d)); }

MMRESULT SimulatedSoundCard::InReset(HWAVEIN d) {
  return m_core->Reset(SimDirection::kIn, WaveCall::kInReset, H(d));
}

MMRESULT SimulatedSoundCard::InClose(HWAVEIN d) {
  return m_core->Close(SimDirection::kIn, WaveCall::kInClose, H(d));
}

UINT SimulatedSoundCard::OutGetNumDevs() {
  std::lock_guard lock(m_core->mutex);
  return static_cast<UINT>(m_core->devices[1].size());
}

MMRESULT SimulatedSoundCard::OutGetDevCaps(UINT_PTR id, WAVEOUTCAPS* caps, UINT size) {
  return m_core->GetCaps(SimDirection::kOut, WaveCall::kOutGetDevCaps, id, caps, size);
}

MMRESULT SimulatedSoundCard::OutOpen(HWAVEOUT* device, UINT id, const WAVEFORMATEX* format,
                                     DWORD_PTR callback, DWORD_PTR, DWORD flags) {
  std::uintptr_t h = 0;
  const MMRESULT r = m_core->Open(SimDirection::kOut, WaveCall::kOutOpen, device ? &h : nullptr, id,
                                  format, callback, flags);
  if (device && r == MMSYSERR_NOERROR) *device = reinterpret_cast<HWAVEOUT>(h);
  return r;
}

MMRESULT SimulatedSoundCard::OutPrepareHeader(HWAVEOUT d, WAVEHDR* h, UINT size) {
  return m_core->Prepare(SimDirection::kOut, WaveCall::kOutPrepareHeader, H(d), h, size, true);
}

MMRESULT SimulatedSoundCard::OutUnprepareHeader(HWAVEOUT d, WAVEHDR* h, UINT size) {
  return m_core->Prepare(SimDirection::kOut, WaveCall::kOutUnprepareHeader, H(d), h, size, false);
}

MMRESULT SimulatedSoundCard::OutWrite(HWAVEOUT d, WAVEHDR* h, UINT size) {
  return m_core->Queue(SimDirection::kOut, WaveCall::kOutWrite, H(d), h, size);
}

MMRESULT SimulatedSoundCard::OutReset(HWAVEOUT d) {
  return m_core->Reset(SimDirection::kOut, WaveCall::kOutReset, H(d));
}

MMRESULT SimulatedSoundCard::OutClose(HWAVEOUT d) {
  return m_core->Close(SimDirection::kOut, WaveCall::kOutClose, H(d));
}

MMRESULT SimulatedSoundCard::InGetStats(HWAVEIN d, WaveDeviceStats* stats) {
  return m_core->Stats(SimDirection::kIn, H(d), stats);
}

MMRESULT SimulatedSoundCard::OutGetStats(HWAVEOUT d, WaveDeviceStats* stats) {
  return m_core->Stats(SimDirection::kOut, H(d), stats);
}
