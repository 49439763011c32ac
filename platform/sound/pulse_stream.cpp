#include "platform/sound/pulse_stream.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <optional>

#include "platform/sound/pulse_connection.h"
#include "platform/sound/pulse_timing.h"
#include "platform/sound/wave_header.h"

namespace {

using Steady = std::chrono::steady_clock;
using Time = Steady::time_point;
using std::chrono::milliseconds;

// The buffer metrics (see the class comment).
constexpr milliseconds kPlaybackTarget{120};
constexpr milliseconds kPlaybackRequest{40};
constexpr milliseconds kCaptureFragment{10};
constexpr milliseconds kCaptureQueue{1000};
// A playback stream still waiting for its prebuffer is started this long
// after sound was written.
constexpr milliseconds kStartWait{60};
// Playback asks for a timing report this long before the front buffer's end
// is due; while that moment is not known, this often.
constexpr milliseconds kReportAhead{4};
constexpr milliseconds kReportRetry{20};
// A report older than this does not say when frames the sink has not taken
// yet will play.
constexpr milliseconds kReportMaxAge{100};
// Capture asks for a report (for Position) at most this often.
constexpr milliseconds kCaptureReportEvery{100};
constexpr milliseconds kStall{500};

std::uint32_t BytesOf(milliseconds d, unsigned rate, unsigned frameBytes) {
  return static_cast<std::uint32_t>(d.count() * rate / 1000 * frameBytes);
}

std::int64_t WallUs(const timeval& tv) {
  return static_cast<std::int64_t>(tv.tv_sec) * 1'000'000 + tv.tv_usec;
}

MMRESULT OpenResult(int error) {
  switch (error) {
    case PA_ERR_NOENTITY:
      return MMSYSERR_BADDEVICEID;
    case PA_ERR_BUSY:
      return MMSYSERR_ALLOCATED;
    case PA_ERR_NOTSUPPORTED:
    case PA_ERR_INVALID:
      return WAVERR_BADFORMAT;
    default:
      return MMSYSERR_NODRIVER;
  }
}

struct Entry {
  WAVEHDR* header = nullptr;
  DWORD done = 0;             // input: bytes filled
  std::int64_t endFrame = 0;  // output: the stream's frame after its last one
  std::int64_t frames = 0;    // output: its length
};

// The latest timing report: where the stream was on the steady clock.
struct Line {
  PulseStreamPoint point;  // in the server's frames of the stream
  double taken = 0;        // output: frames the sink has taken into its mix
  bool playing = false;
  Time received{};
};

}  // namespace

struct PulseStream::Impl {
  explicit Impl(const Setup& s)
      : setup(s),
        input(s.direction == WaveDirection::kIn),
        rate(s.format.nSamplesPerSec),
        frameBytes(s.format.nBlockAlign) {}

  Setup setup;
  const bool input;
  const unsigned rate;
  const unsigned frameBytes;
  mutable PulseConnection connection;
  pa_stream* stream = nullptr;
  PulseConnection::PreciseTimer* returnTimer = nullptr;
  pa_time_event* reportTimer = nullptr;
  pa_time_event* startTimer = nullptr;
  pa_time_event* stallTimer = nullptr;

  // --- guarded by the mainloop's lock ---
  bool ready = false;
  bool streamEnded = false;  // the stream failed or was terminated by the server
  int streamError = 0;
  bool failed = false;
  bool closed = false;
  std::string deviceName;
  pa_buffer_attr granted{};
  std::deque<Entry> queue;
  unsigned xruns = 0;
  unsigned stalls = 0;
  bool stalled = false;
  Time lastProgress{};     // the last return, or the first buffer queued after none
  Time lastTakenMove{};    // output: the last report that showed the sink taking sound
  bool delivered = false;  // input: the server has delivered sound since the start
  std::optional<Line> line;
  bool reportInFlight = false;
  Time lastRequest{};
  std::int64_t reportedFor = -1;  // output: the front buffer a report was asked for
  // Output.
  std::int64_t written = 0;  // frames written since the open
  std::int64_t delta = 0;    // the server's write index (frames) less `written`
  bool deltaKnown = true;    // false after a flush, until a report says it
  bool serverPlaying = false;
  bool startArmed = false;
  bool ranDry = false;
  bool ignoreUnderflow = false;  // after a flush, until the stream starts again
  // Input.
  bool running = false;
  bool discarded = false;

  class Locked {
   public:
    explicit Locked(const Impl& impl) : m_c(impl.connection) { m_c.Lock(); }
    ~Locked() { m_c.Unlock(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

   private:
    PulseConnection& m_c;
  };

  DWORD Usable(const WAVEHDR* h) const {
    return h->dwBufferLength - h->dwBufferLength % frameBytes;
  }
  bool Live() const { return ready && !failed && !closed; }

  // --- with the lock held ---

  // The stream stopped working: says so once, behind its returns.
  void Fail() {
    if (!failed && !closed) setup.target.Failed(MMSYSERR_NODRIVER);
    failed = true;
    if (returnTimer) connection.Disarm(returnTimer);
    for (pa_time_event* t : {reportTimer, startTimer, stallTimer})
      if (t) connection.Disarm(t);
  }

  void ReturnFront(Time readyAt, DWORD bytesRecorded, bool byReset = false) {
    const Entry e = queue.front();
    queue.pop_front();
    if (WaveObserver* o = setup.observer ? setup.observer->load() : nullptr; o && !byReset)
      o->OnBufferReady(input, e.header, readyAt);
    setup.target.Returned(e.header, bytesRecorded);
    lastProgress = Steady::now();
    stalled = false;
  }

  void RequestReport(Time now) {
    if (reportInFlight || !Live()) return;
    pa_operation* op = pa_stream_update_timing_info(stream, &Impl::OnTiming, this);
    if (!op) return;
    pa_operation_unref(op);
    reportInFlight = true;
    lastRequest = now;
    if (!input && !queue.empty()) reportedFor = queue.front().endFrame;
  }

  void TakeReport(const pa_timing_info& info, Time now) {
    PulseTimingReport r;
    r.timestampUs = WallUs(info.timestamp);
    r.sinkUsec = info.sink_usec;
    r.sourceUsec = info.source_usec;
    r.writeIndex = info.write_index;
    r.readIndex = info.read_index;
    r.writeIndexCorrupt = info.write_index_corrupt != 0;
    r.readIndexCorrupt = info.read_index_corrupt != 0;
    r.playing = info.playing != 0;
    const Time at = SteadyFromWall(r.timestampUs);
    if (input) {
      if (r.writeIndexCorrupt) return;
      line = Line{CapturePoint(r, at, frameBytes, rate), 0, true, now};
      return;
    }
    if (!r.writeIndexCorrupt) {
      delta = r.writeIndex / frameBytes - written;
      deltaKnown = true;
    }
    if (r.readIndexCorrupt || !deltaKnown) return;
    const double before = line ? line->taken : -1;
    const double taken = static_cast<double>(r.readIndex) / frameBytes;
    if (r.playing || !line) {
      line = Line{PlaybackPoint(r, at, frameBytes, rate), taken, r.playing, now};
    } else {
      // Run dry: the sink plays silence behind the stream's last frame, and
      // its latency now counts that silence too. The frames it took before
      // play on the line of the last report made while it played.
      line->taken = std::max(line->taken, taken);
      line->playing = false;
      line->received = now;
    }
    // A sink that takes nothing while it says it plays stands still.
    if (!r.playing || line->taken != before) lastTakenMove = now;
  }

  // Output: when the buffer's last frame passes the sink's converter, by the
  // latest report; nothing while no report says it.
  std::optional<Time> Completion(const Entry& e, Time now) const {
    if (e.frames == 0) return now;  // nothing of its own to play
    if (!line || !deltaKnown) return std::nullopt;
    const double end = static_cast<double>(e.endFrame + delta);
    if (end <= line->taken || (line->playing && now - line->received <= kReportMaxAge))
      return line->point.When(end, rate);
    return std::nullopt;
  }

  // Output: returns what has played, and sets the timers for the rest.
  void ScheduleOutput(Time now) {
    if (!Live()) return;
    while (!queue.empty()) {
      const std::optional<Time> when = Completion(queue.front(), now);
      if (!when || *when > now) break;
      ReturnFront(*when, 0);
    }
    if (queue.empty()) {
      connection.Disarm(returnTimer);
      connection.Disarm(reportTimer);
      connection.Disarm(stallTimer);
      stalled = false;
      return;
    }
    const std::optional<Time> when = Completion(queue.front(), now);
    std::optional<Time> reportAt;
    if (when) {
      connection.Arm(returnTimer, *when);
      if (reportedFor != queue.front().endFrame) reportAt = std::max(*when - kReportAhead, now);
    } else {
      connection.Disarm(returnTimer);
      reportAt = std::max(lastRequest + kReportRetry, now);
    }
    if (reportAt && !reportInFlight) {
      if (*reportAt <= now) {
        RequestReport(now);
      } else {
        connection.Arm(reportTimer, *reportAt);
      }
    }
    ArmStallCheck();
  }

  // A stall: for half a second, playback with sound queued has had no
  // return and no report that the sink takes sound or waits to start (a
  // server that does not answer, or a sink that says it plays and takes
  // nothing); capture that has begun to deliver has had no delivery.
  Time MovedAt() const { return input ? lastProgress : std::max(lastProgress, lastTakenMove); }

  void ArmStallCheck() {
    if (stalled || !Live() || (input && !delivered)) return;
    connection.Arm(stallTimer, MovedAt() + kStall);
  }

  void CheckStall(Time now) {
    if (!Live() || stalled) return;
    const bool shouldMove = input ? running && delivered : !queue.empty();
    if (!shouldMove) return;
    const Time since = MovedAt();
    if (now - since >= kStall) {
      stalled = true;
      ++stalls;
      return;
    }
    connection.Arm(stallTimer, since + kStall);
  }

  // Input: copies what the server delivered into the queued buffers.
  void Deliver(Time readyAt) {
    while (Live() && pa_stream_readable_size(stream) > 0) {
      const void* data = nullptr;
      size_t n = 0;
      if (pa_stream_peek(stream, &data, &n) < 0) {
        Fail();
        return;
      }
      if (n == 0) break;
      if (running) {
        lastProgress = readyAt;
        delivered = true;
        stalled = false;
        if (!data) {
          ++xruns;  // a hole: sound the server lost
        } else {
          const char* from = static_cast<const char*>(data);
          std::size_t left = n;
          while (left > 0) {
            if (queue.empty()) {
              discarded = true;
              break;
            }
            Entry& e = queue.front();
            const std::size_t room = Usable(e.header) - e.done;
            const std::size_t take = std::min(room, left);
            std::copy_n(from, take, e.header->lpData + e.done);
            e.done += static_cast<DWORD>(take);
            from += take;
            left -= take;
            if (e.done >= Usable(e.header)) ReturnFront(readyAt, e.done);
          }
        }
      }
      pa_stream_drop(stream);
    }
    if (running && Live()) {
      if (readyAt - lastRequest >= kCaptureReportEvery) RequestReport(readyAt);
      ArmStallCheck();
    }
  }

  // --- libpulse's callbacks, on the mainloop's thread with its lock ---

  static void OnState(pa_stream* s, void* data) {
    auto* self = static_cast<Impl*>(data);
    switch (pa_stream_get_state(s)) {
      case PA_STREAM_READY:
        self->ready = true;
        break;
      case PA_STREAM_FAILED:
      case PA_STREAM_TERMINATED:
        if (!self->streamEnded) {
          self->streamEnded = true;
          self->streamError = pa_context_errno(pa_stream_get_context(s));
          if (self->ready) self->Fail();
        }
        break;
      default:
        break;
    }
    self->connection.Signal();
  }

  static void OnTiming(pa_stream* s, int success, void* data) {
    auto* self = static_cast<Impl*>(data);
    if (self->closed) return;
    self->reportInFlight = false;
    const Time now = Steady::now();
    if (success) {
      if (const pa_timing_info* info = pa_stream_get_timing_info(s)) self->TakeReport(*info, now);
    }
    if (!self->input) self->ScheduleOutput(now);
  }

  static void OnRead(pa_stream*, size_t, void* data) {
    auto* self = static_cast<Impl*>(data);
    self->Deliver(Steady::now());
  }

  static void OnUnderflow(pa_stream* s, void* data) {
    auto* self = static_cast<Impl*>(data);
    if (!self->Live()) return;
    self->serverPlaying = false;
    if (self->ignoreUnderflow) return;
    // Ran dry while sound was on its way to the server: a gap in the sound.
    const std::int64_t at = pa_stream_get_underflow_index(s);
    if (self->deltaKnown && at >= 0 &&
        self->written + self->delta > at / static_cast<std::int64_t>(self->frameBytes)) {
      ++self->xruns;
    } else {
      self->ranDry = true;  // a loss if more sound follows
    }
    self->RequestReport(Steady::now());
  }

  static void OnOverflow(pa_stream*, void* data) {
    auto* self = static_cast<Impl*>(data);
    if (self->Live()) ++self->xruns;  // the server dropped sound it had no room for
  }

  static void OnStarted(pa_stream*, void* data) {
    auto* self = static_cast<Impl*>(data);
    if (!self->Live()) return;
    self->serverPlaying = true;
    self->ignoreUnderflow = false;
    self->startArmed = false;
    self->connection.Disarm(self->startTimer);
    self->RequestReport(Steady::now());
  }

  static void OnReturnTimer(void* data) { static_cast<Impl*>(data)->ScheduleOutput(Steady::now()); }

  static void OnReportTimer(pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
    auto* self = static_cast<Impl*>(data);
    const Time now = Steady::now();
    self->RequestReport(now);
    self->ScheduleOutput(now);
  }

  static void OnStartTimer(pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
    auto* self = static_cast<Impl*>(data);
    self->startArmed = false;
    if (!self->Live() || self->serverPlaying || self->queue.empty()) return;
    if (pa_operation* op = pa_stream_trigger(self->stream, nullptr, nullptr))
      pa_operation_unref(op);
  }

  static void OnStallTimer(pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
    static_cast<Impl*>(data)->CheckStall(Steady::now());
  }

  // Closes the stream and the connection without notices, once; later
  // calls find the stream closed. Without the lock.
  void Teardown() {
    if (!connection.hasLoop()) {
      closed = true;  // nothing was made, and nobody else has the stream
      return;
    }
    {
      Locked lock(*this);
      closed = true;
      if (returnTimer) connection.FreeTimer(returnTimer);
      for (pa_time_event** t : {&reportTimer, &startTimer, &stallTimer}) connection.FreeTimer(*t);
      if (stream) {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream, nullptr, nullptr);
        pa_stream_set_overflow_callback(stream, nullptr, nullptr);
        pa_stream_set_started_callback(stream, nullptr, nullptr);
        if (ready && !streamEnded) pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
      }
    }
    connection.Close();
  }

  // Connects the stream; with the lock held.
  MMRESULT ConnectStream(Time deadline) {
    pa_sample_spec spec{};
    spec.format = setup.format.wBitsPerSample == 16 ? PA_SAMPLE_S16LE : PA_SAMPLE_U8;
    spec.rate = setup.format.nSamplesPerSec;
    spec.channels = static_cast<std::uint8_t>(setup.format.nChannels);
    if (!pa_sample_spec_valid(&spec)) return WAVERR_BADFORMAT;
    stream = pa_stream_new(connection.context(), input ? "Orvenda recording" : "Orvenda playback",
                           &spec, nullptr);
    if (!stream) return OpenResult(pa_context_errno(connection.context()));
    pa_stream_set_state_callback(stream, &Impl::OnState, this);
    returnTimer = connection.NewPreciseTimer(&Impl::OnReturnTimer, this);
    if (!returnTimer) return MMSYSERR_NOMEM;
    reportTimer = connection.NewTimer(&Impl::OnReportTimer, this);
    startTimer = connection.NewTimer(&Impl::OnStartTimer, this);
    stallTimer = connection.NewTimer(&Impl::OnStallTimer, this);

    // The stream stays on the device it measures: if that goes away the
    // stream fails rather than moving on to another one.
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE |
                                       (input ? PA_STREAM_START_CORKED : PA_STREAM_NOFLAGS));
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(-1);
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    const char* device = setup.device.empty() ? nullptr : setup.device.c_str();
    int r;
    if (input) {
      pa_stream_set_read_callback(stream, &Impl::OnRead, this);
      attr.maxlength = BytesOf(kCaptureQueue, rate, frameBytes);
      attr.fragsize = BytesOf(kCaptureFragment, rate, frameBytes);
      r = pa_stream_connect_record(stream, device, &attr, flags);
    } else {
      pa_stream_set_underflow_callback(stream, &Impl::OnUnderflow, this);
      pa_stream_set_overflow_callback(stream, &Impl::OnOverflow, this);
      pa_stream_set_started_callback(stream, &Impl::OnStarted, this);
      attr.tlength = BytesOf(kPlaybackTarget, rate, frameBytes);
      attr.minreq = BytesOf(kPlaybackRequest, rate, frameBytes);
      r = pa_stream_connect_playback(stream, device, &attr, flags, nullptr, nullptr);
    }
    if (r < 0) return OpenResult(pa_context_errno(connection.context()));
    if (!connection.WaitUntil([&] { return ready || streamEnded || connection.lost(); },
                              deadline)) {
      return MMSYSERR_NODRIVER;  // no answer in time
    }
    if (!ready || streamEnded || connection.lost()) return OpenResult(streamError);
    if (const pa_buffer_attr* a = pa_stream_get_buffer_attr(stream)) granted = *a;
    if (const char* name = pa_stream_get_device_name(stream)) deviceName = name;
    lastProgress = Steady::now();
    return MMSYSERR_NOERROR;
  }
};

MMRESULT PulseStream::Open(const Setup& setup, std::chrono::milliseconds limit,
                           std::unique_ptr<PulseStream>* stream) {
  const Time deadline = Steady::now() + limit;
  auto impl = std::make_unique<Impl>(setup);
  int error = 0;
  if (!impl->connection.Connect("Orvenda", deadline, &error)) {
    impl->Teardown();
    return MMSYSERR_NODRIVER;
  }
  MMRESULT r;
  {
    Impl::Locked lock(*impl);
    Impl* self = impl.get();
    impl->connection.OnLost([self] { self->Fail(); });
    r = impl->ConnectStream(deadline);
  }
  if (r != MMSYSERR_NOERROR) {
    impl->Teardown();
    return r;
  }
  stream->reset(new PulseStream(std::move(impl)));
  return MMSYSERR_NOERROR;
}

PulseStream::PulseStream(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

PulseStream::~PulseStream() {
  if (m_impl) m_impl->Teardown();
}

MMRESULT PulseStream::Prepare(WAVEHDR* header, UINT size) {
  Impl::Locked lock(*m_impl);
  if (m_impl->closed) return MMSYSERR_INVALHANDLE;
  return PrepareWaveHeader(header, size);
}

MMRESULT PulseStream::Unprepare(WAVEHDR* header, UINT size) {
  Impl::Locked lock(*m_impl);
  if (m_impl->closed) return MMSYSERR_INVALHANDLE;
  return UnprepareWaveHeader(header, size);
}

MMRESULT PulseStream::Queue(WAVEHDR* header, UINT size) {
  Impl& s = *m_impl;
  Impl::Locked lock(s);
  if (s.closed) return MMSYSERR_INVALHANDLE;
  if (const MMRESULT r = CheckQueueableHeader(header, size); r != MMSYSERR_NOERROR) return r;
  if (s.failed) return MMSYSERR_NODRIVER;
  const Time now = Steady::now();
  const DWORD usable = s.Usable(header);
  if (s.queue.empty()) s.lastProgress = now;
  if (s.input) {
    MarkHeaderQueued(header);
    header->dwBytesRecorded = 0;
    if (s.discarded) {
      ++s.xruns;  // the capture ran on with nowhere to put its sound
      s.discarded = false;
    }
    s.queue.push_back(Entry{header, 0, 0, 0});
    if (s.running) s.ArmStallCheck();
    return MMSYSERR_NOERROR;
  }
  if (usable > 0) {
    if (pa_stream_write(s.stream, header->lpData, usable, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
      s.Fail();
      return MMSYSERR_NODRIVER;
    }
    if (s.ranDry) {
      ++s.xruns;  // the stream had run dry before this sound came
      s.ranDry = false;
    }
    s.written += usable / s.frameBytes;
    if (!s.serverPlaying && !s.startArmed) {
      s.startArmed = true;
      s.connection.Arm(s.startTimer, now + kStartWait);
    }
  }
  MarkHeaderQueued(header);
  s.queue.push_back(Entry{header, 0, s.written, static_cast<std::int64_t>(usable / s.frameBytes)});
  s.ScheduleOutput(now);
  return MMSYSERR_NOERROR;
}

MMRESULT PulseStream::Start() {
  Impl& s = *m_impl;
  Impl::Locked lock(s);
  if (s.closed) return MMSYSERR_INVALHANDLE;
  if (!s.input) return MMSYSERR_NOTSUPPORTED;
  if (s.failed) return MMSYSERR_NODRIVER;
  if (s.running) return MMSYSERR_NOERROR;
  if (pa_operation* op = pa_stream_cork(s.stream, 0, nullptr, nullptr)) pa_operation_unref(op);
  s.running = true;
  s.lastProgress = Steady::now();
  s.ArmStallCheck();
  return MMSYSERR_NOERROR;
}

MMRESULT PulseStream::Reset() {
  Impl& s = *m_impl;
  Impl::Locked lock(s);
  if (s.closed) return MMSYSERR_INVALHANDLE;
  if (!s.failed && s.ready) {
    if (s.input) {
      if (pa_operation* op = pa_stream_cork(s.stream, 1, nullptr, nullptr)) pa_operation_unref(op);
    }
    if (pa_operation* op = pa_stream_flush(s.stream, nullptr, nullptr)) pa_operation_unref(op);
  }
  const Time now = Steady::now();
  while (!s.queue.empty()) s.ReturnFront(now, s.queue.front().done, true);
  s.running = false;
  s.delivered = false;
  s.discarded = false;
  s.ranDry = false;
  if (!s.input) {
    // What was written is gone: the next report says where the stream is.
    s.deltaKnown = false;
    s.line.reset();
    s.serverPlaying = false;
    s.ignoreUnderflow = true;
  }
  s.connection.Disarm(s.returnTimer);
  for (pa_time_event* t : {s.reportTimer, s.stallTimer}) s.connection.Disarm(t);
  s.stalled = false;
  return MMSYSERR_NOERROR;
}

MMRESULT PulseStream::Close() {
  {
    Impl::Locked lock(*m_impl);
    if (m_impl->closed) return MMSYSERR_INVALHANDLE;
    if (!m_impl->queue.empty()) return WAVERR_STILLPLAYING;
  }
  m_impl->Teardown();
  return MMSYSERR_NOERROR;
}

WaveDeviceStats PulseStream::Stats() const {
  const Impl& s = *m_impl;
  Impl::Locked lock(s);
  WaveDeviceStats stats;
  stats.xruns = s.xruns;
  stats.stalls = s.stalls;
  stats.failed = s.failed ? TRUE : FALSE;
  const std::uint32_t period = s.input ? s.granted.fragsize : s.granted.minreq;
  const std::uint32_t ring = s.input ? s.granted.maxlength : s.granted.tlength;
  stats.periodFrames = period == static_cast<std::uint32_t>(-1) ? 0 : period / s.frameBytes;
  stats.bufferFrames = ring == static_cast<std::uint32_t>(-1) ? 0 : ring / s.frameBytes;
  std::snprintf(stats.source, sizeof stats.source, "pulse: %s", s.deviceName.c_str());
  std::snprintf(stats.backend, sizeof stats.backend, "pulse");
  return stats;
}

bool PulseStream::Position(WavePosition* position) const {
  const Impl& s = *m_impl;
  Impl::Locked lock(s);
  if (!position || !s.line || (!s.input && !s.deltaKnown)) return false;
  // Where the converter is now by the latest report: it runs on while the
  // stream records; playback plays on up to what the sink has taken.
  const double rate = s.rate;
  const double now =
      std::chrono::duration<double>(Steady::now() - s.line->point.at).count() * rate +
      s.line->point.frame;
  double at = s.input ? (s.running ? now : s.line->point.frame) : std::min(now, s.line->taken);
  // The stream's own frames: playback counts from its first written frame.
  const double offset = s.input ? 0.0 : static_cast<double>(s.delta);
  const double frame = std::floor(at - offset);
  if (frame < 0) return false;  // nothing has passed yet
  position->frame = static_cast<std::uint64_t>(frame);
  position->at = s.line->point.When(frame + offset, s.rate);
  return true;
}
