// The stamp lag and the CPU of the PulseAudio backend, beside a bare
// libpulse client written for the benchmark that stamps the same server in
// the same run, for capture and for playback, 1001 buffers of 20 ms each
// way (a whole measurement).
//
//   stamp_lag_pulse [--buffers N]
//
// Run it on a PulseAudio server: scripts/virtual-sound-card.sh run (the
// tests' setup) or ORVENDA_SOUND_SETUP=default scripts/virtual-sound-card.sh
// run (the server as it sets itself up).
//
// The engine's road: the wave calls on PulseWaveBackend, a program thread
// (AfxBeginThread, at the engines' real-time priority) that takes each
// return with GetMessage and stamps it there, six capture buffers
// circulating, playback written every 18 ms while fewer than 30 are in
// flight, as the engines and the pacing thread do. The bare client: one
// thread at the device threads' priority running a pa_mainloop of its own
// (which sleeps in ppoll() to the microsecond), the same stream settings,
// stamping in its own callbacks.
//
// The lag of a stamp is measured from:
// - capture: the moment the client's loop woke with the data that
//   completes the buffer: the bare client's ppoll() returning, the
//   backend's read callback (a few microseconds later: the bare client
//   prints that part, "dispatch");
// - playback: the moment the buffer's last frame passes the sink's
//   converter by the server's latest timing report, which each loop works
//   out for itself and sets its timer to.
#include <pulse/pulseaudio.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bench/engine_road.h"
#include "bench/lag_summary.h"
#include "platform/sound/pulse_timing.h"
#include "platform/sound/realtime.h"
#include "platform/sound/wave_pulse.h"

namespace {

using Clock = std::chrono::steady_clock;
using Time = Clock::time_point;
using std::chrono::milliseconds;

constexpr int kWarmUp = 10;  // buffers not counted: the stream settles
constexpr unsigned kRate = 8000;
constexpr unsigned kFrameBytes = 2;
constexpr std::int64_t kBufferFrames = 160;  // 20 ms
constexpr DWORD kBufferBytes = kBufferFrames * kFrameBytes;
constexpr milliseconds kPace{18};
constexpr int kInFlight = 30;

using engine_road::Ns;

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// One measured row: each buffer's stamp and its reference moment.
struct Row {
  std::vector<std::int64_t> stampNs, referenceNs;
  std::vector<std::int64_t> dispatchNs;  // bare capture: the loop's wake to the callback
  std::vector<std::int64_t> postingNs;   // engine: when the stream posted the return
  double cpuSeconds = 0;
  double wallSeconds = 0;
};

// --- the engine's road (bench/engine_road.h) ---

std::optional<Row> RunEngine(bool input, int buffers) {
  PulseWaveBackend backend;
  engine_road::ReadyTimes ready;
  backend.SetObserver(&ready);
  ScopedWaveBackend installed(backend);
  Row row;
  const double cpu = CpuSeconds();
  const Time began = Clock::now();
  const bool ok = engine_road::Run(input, buffers, &row.stampNs);
  row.cpuSeconds = CpuSeconds() - cpu;
  row.wallSeconds = std::chrono::duration<double>(Clock::now() - began).count();
  backend.SetObserver(nullptr);
  if (!ok) return std::nullopt;
  row.referenceNs = ready.Ready();
  row.postingNs = ready.Posting();
  return row;
}

// --- the bare client: one thread, its own pa_mainloop ---

class Bare {
 public:
  Bare(bool input, int buffers) : m_input(input), m_wanted(buffers) {}

  std::optional<Row> Run() {
    MakeThreadRealtimeForSound(kSoundDevicePriority);  // as the stream's loop runs
    m_loop = pa_mainloop_new();
    pa_mainloop_api* api = pa_mainloop_get_api(m_loop);
    m_context = pa_context_new(api, "stamp_lag_pulse bare");
    pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
    const double cpu = CpuSeconds();
    const Time began = Clock::now();
    const Time deadline = began + milliseconds(60000 + m_wanted * 40);
    bool connected = false;
    while (!m_failed && static_cast<int>(m_row.stampNs.size()) < m_wanted &&
           Clock::now() < deadline) {
      if (!connected && pa_context_get_state(m_context) == PA_CONTEXT_READY) {
        connected = true;
        Connect(api);
      }
      if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))) break;
      if (pa_mainloop_prepare(m_loop, 1'000'000) < 0 || pa_mainloop_poll(m_loop) < 0) break;
      m_woke = Clock::now();
      if (pa_mainloop_dispatch(m_loop) < 0) break;
    }
    m_row.cpuSeconds = CpuSeconds() - cpu;
    m_row.wallSeconds = std::chrono::duration<double>(Clock::now() - began).count();
    const bool ok = static_cast<int>(m_row.stampNs.size()) >= m_wanted;
    if (m_stream) {
      pa_stream_disconnect(m_stream);
      pa_stream_unref(m_stream);
    }
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    pa_mainloop_free(m_loop);
    if (!ok) return std::nullopt;
    return m_row;
  }

 private:
  void Connect(pa_mainloop_api* api) {
    const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 1};
    m_stream = pa_stream_new(m_context, "bare", &spec, nullptr);
    pa_buffer_attr attr{};
    attr.maxlength = attr.tlength = attr.prebuf = attr.minreq = attr.fragsize =
        static_cast<std::uint32_t>(-1);
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (m_input) {
      attr.maxlength = kRate * kFrameBytes;  // 1 s
      attr.fragsize = kRate / 100 * kFrameBytes;
      pa_stream_set_read_callback(m_stream, &Bare::OnRead, this);
      pa_stream_connect_record(m_stream, nullptr, &attr, flags);
      return;
    }
    attr.tlength = kRate * 120 / 1000 * kFrameBytes;
    attr.minreq = kRate * 40 / 1000 * kFrameBytes;
    pa_stream_connect_playback(m_stream, nullptr, &attr, flags, nullptr, nullptr);
    m_pace = api->time_new(api, nullptr, &Bare::OnPace, this);
    m_done = api->time_new(api, nullptr, &Bare::OnDone, this);
    m_ask = api->time_new(api, nullptr, &Bare::OnAsk, this);
    m_started = Clock::now();
    Arm(m_pace, m_started);
  }

  void Arm(pa_time_event* e, Time at) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch());
    pa_context_rttime_restart(m_context, e,
                              static_cast<pa_usec_t>(std::max<std::int64_t>(1, us.count())));
  }

  static void OnRead(pa_stream* s, size_t, void* data) {
    auto* self = static_cast<Bare*>(data);
    const Time entered = Clock::now();
    const void* bytes = nullptr;
    size_t n = 0;
    while (pa_stream_peek(s, &bytes, &n) == 0 && n > 0) {
      self->m_frames += static_cast<std::int64_t>(n / kFrameBytes);
      pa_stream_drop(s);
      while (self->m_frames >= self->m_nextEnd &&
             static_cast<int>(self->m_row.stampNs.size()) < self->m_wanted) {
        self->m_row.stampNs.push_back(Ns(Clock::now()));
        self->m_row.referenceNs.push_back(Ns(self->m_woke));
        self->m_row.dispatchNs.push_back(Ns(entered) - Ns(self->m_woke));
        self->m_nextEnd += kBufferFrames;
      }
    }
  }

  // Writes one buffer per step while fewer than 30 are in flight.
  static void OnPace(pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
    auto* self = static_cast<Bare*>(data);
    if (pa_stream_get_state(self->m_stream) == PA_STREAM_READY &&
        self->m_written - static_cast<std::int64_t>(self->m_row.stampNs.size()) < kInFlight) {
      static const std::vector<char> silence(kBufferBytes);
      pa_stream_write(self->m_stream, silence.data(), kBufferBytes, nullptr, 0, PA_SEEK_RELATIVE);
      ++self->m_written;
      self->Schedule();
    }
    self->Arm(self->m_pace, self->m_started + kPace * ++self->m_step);
  }

  static void OnAsk(pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
    static_cast<Bare*>(data)->Ask();
  }

  void Ask() {
    if (m_asking) return;
    m_asking = true;
    m_lastAsk = Clock::now();
    m_askedFor = static_cast<std::int64_t>(m_row.stampNs.size());
    pa_operation_unref(pa_stream_update_timing_info(m_stream, &Bare::OnTiming, this));
  }

  static void OnTiming(pa_stream* s, int ok, void* data) {
    auto* self = static_cast<Bare*>(data);
    self->m_asking = false;
    const pa_timing_info* i = ok ? pa_stream_get_timing_info(s) : nullptr;
    if (i && !i->read_index_corrupt && i->playing) {
      PulseTimingReport r;
      r.timestampUs = std::int64_t{i->timestamp.tv_sec} * 1'000'000 + i->timestamp.tv_usec;
      r.readIndex = i->read_index;
      r.sinkUsec = i->sink_usec;
      self->m_line = PlaybackPoint(r, SteadyFromWall(r.timestampUs), kFrameBytes, kRate);
    }
    self->Schedule();
  }

  // The next buffer's moment by the latest report, a report asked for
  // shortly before it, and the timer at it.
  void Schedule() {
    const auto next = static_cast<std::int64_t>(m_row.stampNs.size());
    if (next >= m_written) return;
    if (!m_line) {  // not playing yet: ask every 20 ms
      Arm(m_ask, std::max(Clock::now(), m_lastAsk + milliseconds(20)));
      return;
    }
    m_due = m_line->When(static_cast<double>((next + 1) * kBufferFrames), kRate);
    Arm(m_done, m_due);
    if (m_askedFor != next) Arm(m_ask, std::max(Clock::now(), m_due - milliseconds(4)));
  }

  static void OnDone(pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
    auto* self = static_cast<Bare*>(data);
    self->m_row.stampNs.push_back(Ns(Clock::now()));
    self->m_row.referenceNs.push_back(Ns(self->m_due));
    self->Schedule();
  }

  const bool m_input;
  const int m_wanted;
  pa_mainloop* m_loop = nullptr;
  pa_context* m_context = nullptr;
  pa_stream* m_stream = nullptr;
  bool m_failed = false;
  Row m_row;
  Time m_woke{};
  // Capture.
  std::int64_t m_frames = 0, m_nextEnd = kBufferFrames;
  // Playback.
  pa_time_event *m_pace = nullptr, *m_done = nullptr, *m_ask = nullptr;
  Time m_started{}, m_due{}, m_lastAsk{};
  int m_step = 0;
  std::int64_t m_written = 0, m_askedFor = -1;
  bool m_asking = false;
  std::optional<PulseStreamPoint> m_line;
};

// --- figures ---

using Summary = LagSummary;

std::vector<double> Lags(const Row& row) { return LagsUs(row.stampNs, row.referenceNs, kWarmUp); }

void Print(const char* direction, const char* loop, const Summary& s, const Row& row,
           const Summary* bare) {
  std::printf("%-8s %-7s n %4zu  median %7.1f us  p99 %7.1f us  max %8.1f us  cpu %6.1f ms",
              direction, loop, s.n, s.median, s.p99, s.max, row.cpuSeconds * 1000);
  if (bare && bare->median > 0)
    std::printf("  (x%.2f / x%.2f of bare)", s.median / bare->median, s.p99 / bare->p99);
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  int buffers = 1001;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--buffers" && i + 1 < argc) {
      buffers = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: stamp_lag_pulse [--buffers N]\n");
      return 2;
    }
  }
  double cpu[2] = {0, 0};  // bare, engine
  int status = 0;
  for (const bool input : {true, false}) {
    const char* direction = input ? "capture" : "playback";
    const std::optional<Row> bare = Bare(input, buffers).Run();
    const std::optional<Row> engine = RunEngine(input, buffers);
    if (!bare || !engine) {
      std::printf("%-8s could not run the %s loop\n", direction, bare ? "engine" : "bare");
      status = 1;
      continue;
    }
    const Summary b = SummarizeLags(Lags(*bare)), e = SummarizeLags(Lags(*engine));
    Print(direction, "bare", b, *bare, nullptr);
    Print(direction, "engine", e, *engine, &b);
    if (input) {
      std::vector<double> dispatch;
      for (std::int64_t ns : bare->dispatchNs) dispatch.push_back(ns / 1e3);
      const Summary d = SummarizeLags(dispatch);
      std::printf(
          "capture  (bare: loop's wake to its read callback: median %.1f us, p99 %.1f us)\n",
          d.median, d.p99);
    }
    {
      Row before, after;
      before.stampNs = engine->postingNs;
      before.referenceNs = engine->referenceNs;
      after.stampNs = engine->stampNs;
      after.referenceNs = engine->postingNs;
      const Summary pb = SummarizeLags(Lags(before)), pa = SummarizeLags(Lags(after));
      std::printf(
          "%-8s (engine: before the post median %.1f us, p99 %.1f us; the post to the stamp median "
          "%.1f us, p99 %.1f us)\n",
          direction, pb.median, pb.p99, pa.median, pa.p99);
    }
    cpu[0] += bare->cpuSeconds;
    cpu[1] += engine->cpuSeconds;
  }
  if (status == 0) {
    std::printf(
        "whole measurement (%d buffers each way): cpu bare %.1f ms, engine %.1f ms (x%.2f)\n",
        buffers, cpu[0] * 1000, cpu[1] * 1000, cpu[1] / cpu[0]);
  }
  return status;
}
