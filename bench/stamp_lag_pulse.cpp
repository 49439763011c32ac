// The stamp lag and the CPU of the PulseAudio backend against a bare
// libpulse client written for the benchmark, on the same server in the same
// run, for capture and for playback.
//
//   stamp_lag_pulse [--buffers N] [--rounds R]
//
// Run it on a PulseAudio server: scripts/virtual-sound-card.sh run (the
// tests' setup) or ORVENDA_SOUND_SETUP=default scripts/virtual-sound-card.sh
// run (the server as it sets itself up).
//
// The reference of a buffer, the same for both roads:
// - capture: the moment the client's loop woke with the data that
//   completes the buffer (the bare client's ppoll() returning; the
//   backend's read callback, a few microseconds later: the bare client
//   prints that part of its own);
// - playback: the moment the buffer's last frame passes the sink's
//   converter by the server's latest timing report, which each road works
//   out for itself and sets its timer to.
// The lag is the stamp less that reference:
// - bare: one thread at the device threads' priority running a pa_mainloop
//   of its own (which sleeps in ppoll() to the microsecond), the backend's
//   stream settings, stamping in its own callbacks (capture) or in a timer
//   at the moment (playback), fed every 18 ms while fewer than 30 buffers
//   are out;
// - engine: PulseWaveBackend through the wave calls, the stamp where the
//   engines take it (bench/engine_road.h).
// Each road counts N buffers (1000), in R rounds (5) taken in turns with
// the other road, each round after 10 buffers to settle. CPU: the process's
// over each row, per 20 s of sound; "steady" leaves out the open, the close
// and the first buffers; the backend's alone leaves out the program's own
// threads (the receiving thread and the writer).
#include <pulse/pulseaudio.h>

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

using engine_road::ProcessCpuSeconds;

// One measured row: each buffer's stamp and its reference moment, the
// moment the backend posted it (engine), the loop's wake to its callback
// (bare capture), and the CPU (engine_road::Row's).
struct Row {
  std::vector<std::int64_t> stampNs, referenceNs, postNs, dispatchNs;
  double cpuSeconds = 0, steadyCpuSeconds = 0, programCpuSeconds = 0;
};

// --- the engine's road (bench/engine_road.h) ---

std::optional<Row> RunEngine(bool input, int buffers) {
  std::optional<engine_road::ObservedRow> run =
      engine_road::RunObserved<PulseWaveBackend>(input, buffers, kWarmUp);
  if (!run) return std::nullopt;
  Row row;
  row.stampNs = std::move(run->road.stampNs);
  row.referenceNs = std::move(run->readyNs);
  row.postNs = std::move(run->postNs);
  row.cpuSeconds = run->road.cpuSeconds;
  row.steadyCpuSeconds = run->road.steadyCpuSeconds;
  row.programCpuSeconds = run->road.programCpuSeconds;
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
    const double cpu = ProcessCpuSeconds();
    const Time deadline = Clock::now() + milliseconds(60000 + m_wanted * 40);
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
    m_row.cpuSeconds = ProcessCpuSeconds() - cpu;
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
        self->Stamp(self->m_woke);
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
    self->Stamp(self->m_due);
    self->Schedule();
  }

  // Each stamp, with its reference; the steady CPU from the warm-up on.
  void Stamp(Time reference) {
    m_row.stampNs.push_back(Ns(Clock::now()));
    m_row.referenceNs.push_back(Ns(reference));
    const auto n = static_cast<int>(m_row.stampNs.size());
    if (n == kWarmUp) m_steadyFrom = ProcessCpuSeconds();
    if (n == m_wanted) m_row.steadyCpuSeconds = ProcessCpuSeconds() - m_steadyFrom;
  }

  const bool m_input;
  const int m_wanted;
  double m_steadyFrom = 0;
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

struct Summary {
  LagSummary lag;
  LagSummary post;      // engine: the reference to the backend's post
  LagSummary dispatch;  // bare capture: its loop's wake to its callback
  double cpuMsPer20s = 0, steadyCpuMsPer20s = 0;
  double backendCpuMsPer20s = 0;  // without the program's own threads
};

// The rows of one road, pooled: every counted buffer's lag, the CPU per
// 20 s of sound (1000 buffers of 20 ms).
Summary Summarize(const std::vector<Row>& rows) {
  std::vector<double> lags, post, dispatch;
  double cpu = 0, steadyCpu = 0, programCpu = 0;
  std::size_t buffers = 0, counted = 0;
  for (const Row& row : rows) {
    const std::vector<double> l = LagsUs(row.stampNs, row.referenceNs, kWarmUp);
    const std::vector<double> p = LagsUs(row.postNs, row.referenceNs, kWarmUp);
    lags.insert(lags.end(), l.begin(), l.end());
    post.insert(post.end(), p.begin(), p.end());
    for (std::int64_t ns : row.dispatchNs) dispatch.push_back(ns / 1e3);
    cpu += row.cpuSeconds;
    steadyCpu += row.steadyCpuSeconds;
    programCpu += row.programCpuSeconds;
    buffers += row.stampNs.size();
    counted += l.size();
  }
  Summary s;
  s.lag = SummarizeLags(lags);
  s.post = SummarizeLags(post);
  s.dispatch = SummarizeLags(dispatch);
  const double per20s = 1000.0 * 1000 / static_cast<double>(std::max<std::size_t>(1, buffers));
  s.cpuMsPer20s = cpu * per20s;
  s.backendCpuMsPer20s = (cpu - programCpu) * per20s;
  s.steadyCpuMsPer20s =
      steadyCpu * 1000.0 * 1000 / static_cast<double>(std::max<std::size_t>(1, counted));
  return s;
}

void Print(const char* direction, const char* loop, const Summary& s, const Summary* bare) {
  std::printf(
      "%-8s %-7s n %4zu  median %7.1f us  p99 %7.1f us  max %8.1f us  cpu %6.1f ms/20s (steady "
      "%6.1f)",
      direction, loop, s.lag.n, s.lag.median, s.lag.p99, s.lag.max, s.cpuMsPer20s,
      s.steadyCpuMsPer20s);
  if (!bare || bare->lag.median <= 0) {
    std::printf("\n");
    if (s.dispatch.n)
      std::printf("%-8s  the loop's wake to its read callback: median %7.1f us  p99 %7.1f us\n",
                  direction, s.dispatch.median, s.dispatch.p99);
    std::fflush(stdout);
    return;
  }
  std::printf("  (x%.2f / x%.2f / cpu x%.2f, steady x%.2f of bare)\n",
              s.lag.median / bare->lag.median, s.lag.p99 / bare->lag.p99,
              s.cpuMsPer20s / bare->cpuMsPer20s, s.steadyCpuMsPer20s / bare->steadyCpuMsPer20s);
  // What the backend itself takes: from the reference to its post, and its
  // CPU without the program's threads (the receiving thread, the writer).
  std::printf(
      "%-8s  backend to the post: median %7.1f us  p99 %7.1f us (x%.2f / x%.2f of bare); cpu "
      "%6.1f ms/20s (x%.2f of bare)\n",
      direction, s.post.median, s.post.p99, s.post.median / bare->lag.median,
      s.post.p99 / bare->lag.p99, s.backendCpuMsPer20s, s.backendCpuMsPer20s / bare->cpuMsPer20s);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  int buffers = 1000, rounds = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--buffers" && i + 1 < argc) {
      buffers = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: stamp_lag_pulse [--buffers N] [--rounds R]\n");
      return 2;
    }
  }
  const int perRow = std::max(1, buffers / rounds) + kWarmUp;
  int status = 0;
  for (const bool input : {true, false}) {
    const char* direction = input ? "capture" : "playback";
    std::vector<Row> bare, engine;
    for (int r = 0; r < rounds; ++r) {
      if (std::optional<Row> b = Bare(input, perRow).Run()) bare.push_back(std::move(*b));
      if (std::optional<Row> e = RunEngine(input, perRow)) engine.push_back(std::move(*e));
    }
    if (bare.size() != static_cast<std::size_t>(rounds) ||
        engine.size() != static_cast<std::size_t>(rounds)) {
      std::printf("%-8s a %s round did not finish\n", direction,
                  bare.size() != static_cast<std::size_t>(rounds) ? "bare" : "engine");
      status = 1;
      continue;
    }
    const Summary b = Summarize(bare), e = Summarize(engine);
    Print(direction, "bare", b, nullptr);
    Print(direction, "engine", e, &b);
  }
  return status;
}
