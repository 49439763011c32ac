/*
 * Simulates a card in three steps: a buffer is queued, gets a span of stream position, and is
 * returned once the card's clock has passed the span's end. Queue and Start give spans through
 * Place, Rearm picks the callback for the head of the queue, and OnTimer completes what is due and
 * rearms. A needed callback is worked out as an Arm under the mutex and handed to Schedule after
 * its release. The serial of an open and the token of a device make late stream calls and outdated
 * callbacks miss their target.
 */
#include "platform/testing/wave_sim_core.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/sound/wave_header.h"

using sim_card::Arm;
using sim_card::Device;
using sim_card::Entry;

namespace sim_card {

// The floor keeps the rate positive even for a drift below -1000000 ppm, since TimeOf divides by
// it.
CardClock::CardClock(const SimCardTiming& timing)
    : m_rate(std::max(1e-6, 1.0 + timing.driftPpm / 1e6)), m_events(timing.events) {
  std::stable_sort(m_events.begin(), m_events.end(),
                   [](const SimClockEvent& a, const SimClockEvent& b) { return a.atMs < b.atMs; });
}

// Walks the events with t0 as the system time and p as the position reached so far. An event that
// falls inside an earlier stall begins when that stall ends. With rate 1 and a 50 ms stall at 100,
// t = 120 gives 100 and t = 160 gives 110.
double CardClock::PositionAt(double t) const {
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

// Inverse of PositionAt, by the same walk. Positions skipped by a jump map to its moment: with
// rate 1 and a 30 ms jump at 100, position 120 gives 100 and 140 gives 110.
double CardClock::TimeOf(double position) const {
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

}  // namespace sim_card

namespace {

bool In(SimDirection dir) { return dir == SimDirection::kIn; }

}  // namespace

// --- scripting -------------------------------------------------------------

std::optional<MMRESULT> SimCardCore::Scripted(WaveCall call) {
  const auto i = static_cast<std::size_t>(call);
  ++calls[i];
  sim_card::Fault& f = faults[i];
  if (!f.armed) return std::nullopt;
  if (f.skip > 0) {
    --f.skip;
    return std::nullopt;
  }
  // A count of 0 skips the decrement, so the fault stays armed. With 2, the second failing call
  // brings it to 0 and disarms it, but still fails.
  if (f.times > 0 && --f.times == 0) f.armed = false;
  return f.result;
}

Device* SimCardCore::Find(SimDirection dir, std::uint64_t serial) const {
  Device* d = open[DirectionIndex(dir)].get();
  return d && d->serial == serial ? d : nullptr;
}

// --- the stream ------------------------------------------------------------

void SimCardCore::Place(Device& d, Entry& e) {
  const double now = d.PositionNow();
  // Past streamEnd the stream had a gap. It is counted only after earlier sound: for output a
  // write since the open or reset, for input a completed buffer.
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
  // Back-to-back buffers join without a gap; after a gap the span starts now. At 16 bytes per ms,
  // 320 bytes queued at 5 ms on an idle stream span 5 to 25, and the next 320 bytes 25 to 45.
  e.startPos = std::max(now, d.streamEnd);
  e.endPos = e.startPos + e.header->dwBufferLength / d.bytesPerMs;
  e.placed = true;
  e.jitter =
      d.timing.jitterMs ? std::uniform_int_distribution<DWORD>(0, d.timing.jitterMs)(d.rng) : 0;
  d.streamEnd = e.endPos;
  d.begun = true;
  if (d.dir == SimDirection::kOut) d.anyWritten = true;
}

// The time is fixed on the first call and then kept. Ask only for the head of the queue, because
// lastReturn is final only when the buffers before it have completed.
std::int64_t SimCardCore::ReturnAt(Device& d, Entry& e) {
  if (!e.returnAt) {
    const double t = d.cardClock.TimeOf(e.endPos);
    // Rounds up to a whole millisecond so that a buffer does not return early; the 1e-6 keeps a
    // rounding error such as 20.0000001 from becoming 21.
    auto due = static_cast<std::int64_t>(std::ceil(t - 1e-6)) + e.jitter;
    e.returnAt = std::max(due, d.lastReturn);
  }
  return *e.returnAt;
}

// The ramp that the input records, from stream position `pos`.
void SimCardCore::Record(const Device& d, WAVEHDR* h, double pos, DWORD bytes) {
  const WAVEFORMATEX& f = d.format;
  // Samples are numbered from the open, not from the buffer: at 8000 Hz a span starting at 20 ms
  // begins with sample 160.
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

void SimCardCore::Post(Device& d, WAVEHDR* h, DWORD bytes, bool byReset) {
  const std::size_t i = DirectionIndex(d.dir);
  returned[i].push_back({d.clock->NowMs(), h, bytes, byReset});
  if (nullCount[i] > 0) {
    --nullCount[i];
    d.target.Returned(nullptr);
    if (nullReplace[i]) {
      MarkHeaderDone(h);  // done, but its owner is never told
      return;
    }
  }
  d.target.Returned(h, bytes);
}

void SimCardCore::Complete(Device& d, Entry& e) {
  WAVEHDR* h = e.header;
  DWORD bytes = h->dwBufferLength;
  if (In(d.dir)) {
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
  // Needs returnAt to be set, which OnTimer's loop condition does by calling ReturnAt.
  d.lastReturn = *e.returnAt;
  Post(d, h, bytes, false);
}

// Returns every buffer the device holds, as a reset does.
void SimCardCore::ReturnAll(Device& d) {
  const double now = d.PositionNow();
  while (!d.queue.empty()) {
    Entry e = d.queue.front();
    d.queue.pop_front();
    DWORD bytes = 0;
    if (In(d.dir)) {
      if (e.placed && !d.failed && now > e.startPos) {
        // A buffer cut off by the reset keeps the whole frames recorded so far: with a span of 20
        // to 40 ms, a reset at 30 and 16 bytes per ms, 160 bytes. One past its end but delayed by
        // jitter comes back full.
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
  // Makes a callback already scheduled stale, as it is not cancelled with the clock.
  ++d.token;
  // Pulls the stream end back from the spans just given up, so the next buffer need not wait for
  // them.
  d.streamEnd = now;
  d.anyWritten = false;
}

// Which callback the device needs now, if any.
std::optional<Arm> SimCardCore::Rearm(Device& d) {
  if (d.failed || d.queue.empty() || !d.queue.front().placed) {
    d.armed = false;
    return std::nullopt;
  }
  const std::int64_t at = ReturnAt(d, d.queue.front());
  // A callback for this time is already pending, as when a buffer joins behind an unchanged head.
  if (d.armed && d.armedAt == at) return std::nullopt;
  d.armed = true;
  d.armedAt = at;
  ++d.token;
  return Arm{d.clock, static_cast<DWORD>(d.originMs + static_cast<DWORD>(at)), d.dir, d.serial,
             d.token};
}

void SimCardCore::Schedule(const std::optional<Arm>& arm) {
  if (!arm) return;
  std::weak_ptr<SimCardCore> weak = weak_from_this();
  Arm a = *arm;
  a.clock->Schedule(a.dueMs, [weak, a] {
    if (auto core = weak.lock()) core->OnTimer(a);
  });
}

void SimCardCore::OnTimer(const Arm& a) {
  const auto readyAt = std::chrono::steady_clock::now();
  std::optional<Arm> next;
  {
    std::lock_guard lock(mutex);
    Device* d = Find(a.dir, a.serial);
    if (!d || d->token != a.token || !d->armed || d->failed) return;
    d->armed = false;
    const std::int64_t now = d->NowRel();
    while (!d->queue.empty() && d->queue.front().placed && ReturnAt(*d, d->queue.front()) <= now) {
      Entry e = d->queue.front();
      d->queue.pop_front();
      // Runs with the mutex held and before the message is posted, so an observer must not call
      // back into the core's locking functions.
      if (observer) observer->OnBufferReady(In(a.dir), e.header, readyAt);
      Complete(*d, e);
    }
    next = Rearm(*d);
  }
  Schedule(next);
}

// --- the card's calls ------------------------------------------------------

MMRESULT SimCardCore::GetDevCaps(SimDirection dir, UINT id, WaveDeviceCaps* caps) {
  std::lock_guard lock(mutex);
  if (auto r = Scripted(In(dir) ? WaveCall::kInGetDevCaps : WaveCall::kOutGetDevCaps)) return *r;
  const auto& list = devices[DirectionIndex(dir)];
  if (id >= list.size()) return MMSYSERR_BADDEVICEID;
  const SimDeviceInfo& info = list[id];
  *caps = WaveDeviceCaps{};
  caps->name = info.name;
  caps->version = info.version;
  caps->mid = info.mid;
  caps->pid = info.pid;
  caps->channels = info.channels;
  return MMSYSERR_NOERROR;
}

MMRESULT SimCardCore::Open(SimDirection dir, UINT id, const WAVEFORMATEX& format,
                           const WaveMessageTarget& target, std::uint64_t* serial) {
  std::lock_guard lock(mutex);
  if (auto r = Scripted(In(dir) ? WaveCall::kInOpen : WaveCall::kOutOpen)) return *r;
  const std::size_t i = DirectionIndex(dir);
  if (id >= devices[i].size()) return MMSYSERR_BADDEVICEID;
  if (busy[i] || open[i]) return MMSYSERR_ALLOCATED;

  auto d = std::make_unique<Device>(timing[i]);
  d->dir = dir;
  d->serial = nextSerial++;
  d->target = target;
  d->format = format;
  d->bytesPerMs = format.nAvgBytesPerSec / 1000.0;
  d->clock = &CurrentClock();
  // Zero point of the device's times. NowRel subtracts it as a DWORD, so the difference survives a
  // wrap of the millisecond counter.
  d->originMs = d->clock->NowMs();
  *serial = d->serial;
  open[i] = std::move(d);
  ++opens[i];
  return MMSYSERR_NOERROR;
}

void SimCardCore::FailDevice(SimDirection dir) {
  std::lock_guard lock(mutex);
  Device* d = open[DirectionIndex(dir)].get();
  if (!d || d->failed) return;
  // The queue is kept: its buffers stay with the device until a reset or Drop returns them.
  d->failed = true;
  d->armed = false;
  ++d->token;
  d->target.Failed();
}

// --- the streams' calls ----------------------------------------------------

MMRESULT SimCardCore::Prepare(SimDirection dir, std::uint64_t serial, WAVEHDR* header, UINT size,
                              bool prepare) {
  std::lock_guard lock(mutex);
  const WaveCall call =
      prepare ? (In(dir) ? WaveCall::kInPrepareHeader : WaveCall::kOutPrepareHeader)
              : (In(dir) ? WaveCall::kInUnprepareHeader : WaveCall::kOutUnprepareHeader);
  if (auto r = Scripted(call)) return *r;
  // A failed device is not refused here, so headers can still be unprepared after a failure.
  if (!Find(dir, serial)) return MMSYSERR_INVALHANDLE;
  return prepare ? PrepareWaveHeader(header, size) : UnprepareWaveHeader(header, size);
}

MMRESULT SimCardCore::Queue(SimDirection dir, std::uint64_t serial, WAVEHDR* header, UINT size) {
  std::optional<Arm> arm;
  {
    std::lock_guard lock(mutex);
    if (auto r = Scripted(In(dir) ? WaveCall::kInAddBuffer : WaveCall::kOutWrite)) return *r;
    Device* d = Find(dir, serial);
    if (!d) return MMSYSERR_INVALHANDLE;
    if (const MMRESULT r = CheckQueueableHeader(header, size); r != MMSYSERR_NOERROR) return r;
    if (d->failed) return MMSYSERR_NODRIVER;
    MarkHeaderQueued(header);
    if (In(dir)) header->dwBytesRecorded = 0;
    submitted[DirectionIndex(dir)].push_back(
        {d->clock->NowMs(), header, header->dwBufferLength, false});
    Entry e;
    e.header = header;
    d->queue.push_back(e);
    // Input queued before Start has no span yet; Start places it.
    if (dir == SimDirection::kOut || d->started) Place(*d, d->queue.back());
    arm = Rearm(*d);
  }
  Schedule(arm);
  return MMSYSERR_NOERROR;
}

MMRESULT SimCardCore::Start(std::uint64_t serial) {
  std::optional<Arm> arm;
  {
    std::lock_guard lock(mutex);
    if (auto r = Scripted(WaveCall::kInStart)) return *r;
    Device* d = Find(SimDirection::kIn, serial);
    if (!d) return MMSYSERR_INVALHANDLE;
    if (d->failed) return MMSYSERR_NODRIVER;
    if (d->started) return MMSYSERR_NOERROR;
    d->started = true;
    d->begun = true;
    // Time spent open but not recording is not a gap: the first span starts now, and Place counts
    // no overrun for it.
    d->streamEnd = d->PositionNow();
    for (Entry& e : d->queue) Place(*d, e);
    arm = Rearm(*d);
  }
  Schedule(arm);
  return MMSYSERR_NOERROR;
}

MMRESULT SimCardCore::Reset(SimDirection dir, std::uint64_t serial) {
  std::lock_guard lock(mutex);
  if (auto r = Scripted(In(dir) ? WaveCall::kInReset : WaveCall::kOutReset)) return *r;
  Device* d = Find(dir, serial);
  if (!d) return MMSYSERR_INVALHANDLE;
  ReturnAll(*d);
  // Input buffers queued from now on wait for another Start.
  d->started = false;
  return MMSYSERR_NOERROR;
}

MMRESULT SimCardCore::Close(SimDirection dir, std::uint64_t serial) {
  std::lock_guard lock(mutex);
  if (auto r = Scripted(In(dir) ? WaveCall::kInClose : WaveCall::kOutClose)) return *r;
  Device* d = Find(dir, serial);
  if (!d) return MMSYSERR_INVALHANDLE;
  if (!d->queue.empty()) return WAVERR_STILLPLAYING;
  open[DirectionIndex(dir)].reset();
  return MMSYSERR_NOERROR;
}

// Does not go through Scripted, so no scripted fault can keep the device open. After a successful
// Close it finds no device and does nothing.
void SimCardCore::Drop(SimDirection dir, std::uint64_t serial) {
  std::lock_guard lock(mutex);
  Device* d = Find(dir, serial);
  if (!d) return;
  ReturnAll(*d);
  open[DirectionIndex(dir)].reset();
}

WaveDeviceStats SimCardCore::Stats(SimDirection dir, std::uint64_t serial) const {
  std::lock_guard lock(mutex);
  WaveDeviceStats stats;
  std::snprintf(stats.backend, sizeof stats.backend, "sim");
  const Device* d = Find(dir, serial);
  if (!d) return stats;
  stats.xruns = d->xruns;
  stats.failed = d->failed ? TRUE : FALSE;
  std::snprintf(stats.source, sizeof stats.source, "simulated");
  return stats;
}

bool SimCardCore::Position(SimDirection dir, std::uint64_t serial, WavePosition* position) const {
  std::lock_guard lock(mutex);
  const Device* d = Find(dir, serial);
  if (!d || !d->begun) return false;
  const double frames = std::floor(d->PositionNow() * d->format.nSamplesPerSec / 1000.0);
  position->frame = frames > 0 ? static_cast<std::uint64_t>(frames) : 0;
  position->at =
      std::chrono::steady_clock::time_point(std::chrono::microseconds(d->clock->NowUs()));
  return true;
}
