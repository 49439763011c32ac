// The stamp lag and the CPU of the PipeWire backend against a bare
// pw_stream client written for the benchmark, on the same server in the
// same run, for capture and for playback.
//
//   stamp_lag_pipewire [--buffers N] [--rounds R]
//
// Run it on a PipeWire server, e.g. the private one of
// scripts/pipewire-sound-card.sh (ORVENDA_SOUND_SETUP=default for the
// server's own quantum).
//
// The truth of a buffer is the server's own clock: for capture the start of
// the graph cycle that delivered its last frame (pw_time.now), for playback
// the moment the server's report of the cycle that took its last frame
// gives for the frame after it (platform/sound/pipewire_timing.h). The lag
// is the stamp less that truth:
// - bare: one pw_stream with its processing on the data thread (real time,
//   as the backend's), which stamps there (capture) or in a timer on that
//   thread at the moment (playback), and feeds silence without end;
// - engine: PipeWireWaveBackend on the engines' road (bench/engine_road.h):
//   the stamp where the engines take it, at the return of a program
//   thread's GetMessage.
// Each road counts N buffers (1000), in R rounds (5) taken in turns with
// the other road, each round after 10 buffers to settle.
// CPU: the process's CPU time over each row, per 20 s of sound; "steady"
// leaves out the open, the close and the first buffers.
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bench/engine_road.h"
#include "bench/lag_summary.h"
#include "platform/sound/pipewire_stream.h"
#include "platform/sound/realtime.h"
#include "platform/sound/wave_backend.h"
#include "platform/sound/wave_pipewire.h"

namespace {

using engine_road::Clock;
using engine_road::Ns;

constexpr int kWarmUp = 10;  // buffers not counted: the stream settles
constexpr unsigned kRate = 8000;
constexpr std::uint64_t kBufferFrames = 160;  // 20 ms, 320 bytes
// The node latency the backend asks for, asked for here too.
const std::string kNodeLatencyText =
    std::to_string(kRate * PipeWireStream::kNodeLatencyMs / 1000) + "/" + std::to_string(kRate);
const char* const kNodeLatency = kNodeLatencyText.c_str();

std::int64_t NowNs() { return Ns(Clock::now()); }
double CpuSeconds() { return engine_road::ProcessCpuSeconds(); }

// One measured row: each buffer's stamp and truth, and the CPU it took,
// in all and from the stamp of buffer kWarmUp on (without the open and the
// close). The engine's also: the moment the backend posted each buffer,
// and the CPU of the threads that are the program's own (the receiving
// thread, the one that writes), not the backend's.
struct Row {
  std::vector<std::int64_t> stampNs, truthNs, postNs;
  double cpuSeconds = 0, steadyCpuSeconds = 0, programCpuSeconds = 0;
};

// --- the bare client: one pw_stream, its processing on the data thread ---

class BareClient {
 public:
  BareClient(bool input, int buffers) : m_input(input), m_wanted(buffers) {}

  std::optional<Row> Run() {
    pw_init(nullptr, nullptr);
    const double cpu0 = CpuSeconds();
    m_loop = pw_thread_loop_new("bare", nullptr);
    pw_properties* props = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, m_input ? "Capture" : "Playback",
        PW_KEY_MEDIA_ROLE, "Communication", PW_KEY_NODE_LATENCY, kNodeLatency, nullptr);
    m_events.version = PW_VERSION_STREAM_EVENTS;
    m_events.process = [](void* data) { static_cast<BareClient*>(data)->Process(); };
    m_context = pw_context_new(pw_thread_loop_get_loop(m_loop), nullptr, 0);
    pw_thread_loop_lock(m_loop);
    pw_thread_loop_start(m_loop);
    m_core = pw_context_connect(m_context, nullptr, 0);
    if (!m_core) {
      pw_thread_loop_unlock(m_loop);
      pw_thread_loop_stop(m_loop);
      pw_context_destroy(m_context);
      pw_thread_loop_destroy(m_loop);
      return std::nullopt;
    }
    m_stream = pw_stream_new(m_core, "bare", props);
    pw_stream_add_listener(m_stream, &m_listener, &m_events, this);
    pw_loop* data = pw_data_loop_get_loop(pw_context_get_data_loop(m_context));
    m_dataLoop = data;
    pw_loop_invoke(
        data,
        [](spa_loop*, bool, uint32_t, const void*, size_t, void* self) {
          auto* b = static_cast<BareClient*>(self);
          MakeThreadRealtimeForSound(kSoundDevicePriority);
          b->m_timer = pw_loop_add_timer(
              b->m_dataLoop, [](void* d, uint64_t) { static_cast<BareClient*>(d)->OnTimer(); }, b);
          return 0;
        },
        SPA_ID_INVALID, nullptr, 0, true, this);
    std::uint8_t pod[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(pod, sizeof pod);
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_S16_LE;
    info.rate = kRate;
    info.channels = 1;
    info.position[0] = SPA_AUDIO_CHANNEL_MONO;
    const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
    pw_stream_connect(
        m_stream, m_input ? PW_DIRECTION_INPUT : PW_DIRECTION_OUTPUT, PW_ID_ANY,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                     PW_STREAM_FLAG_RT_PROCESS),
        params, 1);
    pw_thread_loop_unlock(m_loop);
    bool ok;
    {
      std::unique_lock lock(m_mutex);
      ok = m_doneChanged.wait_for(lock, std::chrono::milliseconds(60000 + m_wanted * 40),
                                  [&] { return m_done; });
    }
    pw_thread_loop_lock(m_loop);
    spa_hook_remove(&m_listener);
    pw_stream_destroy(m_stream);
    pw_core_disconnect(m_core);
    pw_thread_loop_unlock(m_loop);
    pw_loop_invoke(
        data,
        [](spa_loop*, bool, uint32_t, const void*, size_t, void* self) {
          auto* b = static_cast<BareClient*>(self);
          pw_loop_destroy_source(b->m_dataLoop, b->m_timer);
          return 0;
        },
        SPA_ID_INVALID, nullptr, 0, true, this);
    pw_thread_loop_stop(m_loop);
    pw_context_destroy(m_context);
    pw_thread_loop_destroy(m_loop);
    if (!ok) return std::nullopt;
    m_row.cpuSeconds = CpuSeconds() - cpu0;
    return m_row;
  }

 private:
  // The data thread, at every cycle.
  void Process() {
    pw_time t{};
    pw_stream_get_time_n(m_stream, &t, sizeof t);
    pw_buffer* b = pw_stream_dequeue_buffer(m_stream);
    if (!b) return;
    spa_data& d = b->buffer->datas[0];
    if (m_input) {
      m_frames += d.chunk->size / 2;
      while (m_frames >= m_nextEnd && Count() < m_wanted) {
        Stamp(NowNs(), t.now);
        m_nextEnd += kBufferFrames;
      }
    } else {
      const std::uint32_t want =
          b->requested ? static_cast<std::uint32_t>(b->requested) : d.maxsize / 2;
      std::memset(d.data, 0, want * 2);
      d.chunk->offset = 0;
      d.chunk->stride = 2;
      d.chunk->size = want * 2;
      b->size = want;
      // The first cycle fills the resampler's look-ahead: the count starts
      // with the second.
      if (m_cycles++ > 0 && t.rate.denom) {
        const std::int64_t present =
            t.now + t.delay * 1'000'000'000 * t.rate.num / t.rate.denom +
            static_cast<std::int64_t>((t.queued + t.buffered) * 1'000'000'000 / kRate);
        while (m_nextEnd <= m_frames + want) {
          m_ends.push_back(
              present + static_cast<std::int64_t>((m_nextEnd - m_frames) * 1'000'000'000 / kRate));
          m_nextEnd += kBufferFrames;
        }
        m_frames += want;
        Arm();
      }
    }
    pw_stream_queue_buffer(m_stream, b);
  }

  void OnTimer() {
    const std::int64_t now = NowNs();
    while (!m_ends.empty() && m_ends.front() <= now) {
      if (Count() < m_wanted) Stamp(NowNs(), m_ends.front());
      m_ends.pop_front();
    }
    Arm();
  }

  void Arm() {
    const std::int64_t at = m_ends.empty() ? 0 : m_ends.front();
    timespec value{at / 1'000'000'000, at % 1'000'000'000}, interval{0, 0};
    pw_loop_update_timer(m_dataLoop, m_timer, &value, &interval, true);
  }

  int Count() const { return static_cast<int>(m_row.stampNs.size()); }
  void Stamp(std::int64_t stamp, std::int64_t truth) {
    if (Count() == kWarmUp) m_steadyFrom = CpuSeconds();
    m_row.stampNs.push_back(stamp);
    m_row.truthNs.push_back(truth);
    if (Count() >= m_wanted) {
      m_row.steadyCpuSeconds = CpuSeconds() - m_steadyFrom;
      std::lock_guard lock(m_mutex);
      m_done = true;
      m_doneChanged.notify_all();
    }
  }

  const bool m_input;
  const int m_wanted;
  pw_thread_loop* m_loop = nullptr;
  pw_context* m_context = nullptr;
  pw_core* m_core = nullptr;
  pw_loop* m_dataLoop = nullptr;
  pw_stream* m_stream = nullptr;
  spa_hook m_listener{};
  pw_stream_events m_events{};
  spa_source* m_timer = nullptr;
  // The data thread's.
  std::uint64_t m_frames = 0, m_nextEnd = kBufferFrames, m_cycles = 0;
  std::deque<std::int64_t> m_ends;
  Row m_row;
  double m_steadyFrom = 0;
  std::mutex m_mutex;
  std::condition_variable m_doneChanged;
  bool m_done = false;
};

// --- the engines' road (bench/engine_road.h) ---

std::optional<Row> RunEngine(bool input, int buffers) {
  std::optional<engine_road::ObservedRow> run =
      engine_road::RunObserved<PipeWireWaveBackend>(input, buffers, kWarmUp);
  if (!run) return std::nullopt;
  Row row;
  row.stampNs = std::move(run->road.stampNs);
  row.truthNs = std::move(run->readyNs);
  row.postNs = std::move(run->postNs);
  row.cpuSeconds = run->road.cpuSeconds;
  row.steadyCpuSeconds = run->road.steadyCpuSeconds;
  row.programCpuSeconds = run->road.programCpuSeconds;
  return row;
}

// --- figures ---

struct Summary {
  double median = 0, p99 = 0, max = 0, cpuMsPer20s = 0, steadyCpuMsPer20s = 0;
  double backendCpuMsPer20s = 0;       // without the program's own threads
  double postMedian = 0, postP99 = 0;  // truth to the backend's post
  std::size_t n = 0;
};

// The rows of one road, pooled: every counted buffer's lag, the CPU per
// 20 s of sound (1000 buffers of 20 ms).
Summary Summarize(const std::vector<Row>& rows) {
  std::vector<double> lagsUs, postUs;
  double cpu = 0, steadyCpu = 0, programCpu = 0;
  std::size_t buffers = 0;
  for (const Row& row : rows) {
    const std::vector<double> l = LagsUs(row.stampNs, row.truthNs, kWarmUp);
    const std::vector<double> p = LagsUs(row.postNs, row.truthNs, kWarmUp);
    lagsUs.insert(lagsUs.end(), l.begin(), l.end());
    postUs.insert(postUs.end(), p.begin(), p.end());
    cpu += row.cpuSeconds;
    steadyCpu += row.steadyCpuSeconds;
    programCpu += row.programCpuSeconds;
    buffers += row.stampNs.size();
  }
  Summary s;
  if (lagsUs.empty()) return s;
  const LagSummary lag = SummarizeLags(std::move(lagsUs)), post = SummarizeLags(std::move(postUs));
  s.median = lag.median;
  s.p99 = lag.p99;
  s.max = lag.max;
  s.postMedian = post.median;
  s.postP99 = post.p99;
  s.n = lag.n;
  const double per20s = 1000.0 * 1000 / std::max<std::size_t>(1, buffers);
  s.cpuMsPer20s = cpu * per20s;
  s.backendCpuMsPer20s = (cpu - programCpu) * per20s;
  s.steadyCpuMsPer20s = steadyCpu * 1000 * 1000 / std::max<std::size_t>(1, s.n);
  return s;
}

void Print(const char* direction, const char* loop, const Summary& s, const Summary* bare) {
  std::printf(
      "%-8s %-7s n %4zu  median %7.1f us  p99 %7.1f us  max %8.1f us  cpu %6.1f ms/20s (steady "
      "%6.1f)",
      direction, loop, s.n, s.median, s.p99, s.max, s.cpuMsPer20s, s.steadyCpuMsPer20s);
  if (bare && bare->median > 0) {
    std::printf("  (x%.2f / x%.2f / cpu x%.2f, steady x%.2f of bare)\n", s.median / bare->median,
                s.p99 / bare->p99, s.cpuMsPer20s / bare->cpuMsPer20s,
                s.steadyCpuMsPer20s / bare->steadyCpuMsPer20s);
    // What the backend itself takes: from the truth to its post, and its
    // CPU without the program's threads (the receiving thread's hand-over,
    // the writer).
    std::printf(
        "%-8s  backend to the post: median %7.1f us  p99 %7.1f us (x%.2f / x%.2f of bare); cpu "
        "%6.1f ms/20s (x%.2f of bare)",
        direction, s.postMedian, s.postP99, s.postMedian / bare->median, s.postP99 / bare->p99,
        s.backendCpuMsPer20s, s.backendCpuMsPer20s / bare->cpuMsPer20s);
  }
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  int buffers = 1000, rounds = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--buffers" && i + 1 < argc) {
      buffers = std::atoi(argv[++i]);
    } else if (a == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: stamp_lag_pipewire [--buffers N] [--rounds R]\n");
      return 2;
    }
  }
  // Each road takes its share of the buffers in turns with the other, so
  // that both see the same moments of a busy machine.
  const int perRow = std::max(1, buffers / rounds) + kWarmUp;
  int status = 0;
  for (const bool input : {true, false}) {
    const char* direction = input ? "capture" : "playback";
    std::vector<Row> bare, engine;
    for (int r = 0; r < rounds; ++r) {
      std::optional<Row> b = BareClient(input, perRow).Run();
      std::optional<Row> e = RunEngine(input, perRow);
      if (!b || !e) {
        std::printf("%-8s could not run the %s client\n", direction, b ? "engine" : "bare");
        status = 1;
        break;
      }
      bare.push_back(std::move(*b));
      engine.push_back(std::move(*e));
    }
    if (bare.size() != static_cast<std::size_t>(rounds)) continue;
    const Summary b = Summarize(bare);
    Print(direction, "bare", b, nullptr);
    Print(direction, "engine", Summarize(engine), &b);
  }
  return status;
}
