// The real program's whole measurement (`orvenda --measure --json`) on the
// PulseAudio server of scripts/virtual-sound-card.sh, in either setup, held
// to the sink's own clock, read beside the program by clients of the test's
// own: the truth each direction's rate error must match.
// - Playback: a player of the test's own joins the sink when the program's
//   playback does and plays silence beside it, and the server's timing of
//   the player (read index less the sink's latency, on the server's stamp)
//   says how fast the sink takes sound from its streams: it mixes them, so
//   it takes the program's at the same pace. The player changes that pace
//   (the sink splits its rendering at the player's pieces' edges too), and
//   its long latency leaves the sink's to the program's stream.
// - Recording: a recorder reads the sink's monitor in fragments of 100 ms,
//   and its deliveries say how fast the monitor hands on sound.
// A null sink keeps time by its own sums, and those are not the system's
// clock: it adds up the microseconds of each piece it renders rounded
// down, so where a frame does not last whole microseconds (48 kHz, 44.1
// kHz) it takes sound faster than real time, by up to a microsecond a
// piece. A sink that renders in pieces of a few milliseconds, as the tests'
// setup has it with a second player, runs some 400 ppm fast; the default
// setup's, alone with the program's stream, some 40 ppm fast while its
// blocks straddle the pieces the program wrote, until its wake-ups drift
// onto their edges; with the test's player beside, some 50 ppm fast. So the
// truth is measured, not assumed. (The monitor's timing does not tell it:
// the server holds a monitor's recording back by the sink's latency at the
// moment it rendered its last piece, which differs from the latency of a
// report by the pieces rendered with it, and those change as the straddling
// moves.) A busy machine that kept the server or the program waiting moves
// the stamps, and so the rates: each rate may stray by the most the
// lateness watched beside the run can move its fit, and no more.
// Real time: about 45 s.
#include <gtest/gtest.h>
#include <pulse/pulseaudio.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/sound/pulse_timing.h"
#include "tests/testcard/machine_lateness.h"

namespace {

using Clock = std::chrono::steady_clock;

// Plays silence into the default sink and records its monitor, beside the
// program, on a threaded mainloop of its own: the player's timing, asked
// every 50 ms, says which of its frames passes the sink's converter when
// (the sink's own clock, whatever its latency does meanwhile); the
// recorder's deliveries, when the monitor hands sound on.
class SinkClock {
 public:
  SinkClock() {
    m_loop = pa_threaded_mainloop_new();
    pa_threaded_mainloop_start(m_loop);
    pa_threaded_mainloop_lock(m_loop);
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "whole program test");
    pa_context_set_state_callback(
        m_context,
        [](pa_context*, void* l) {
          pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(l), 0);
        },
        m_loop);
    pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
    while (PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)) &&
           pa_context_get_state(m_context) != PA_CONTEXT_READY)
      pa_threaded_mainloop_wait(m_loop);
    if (pa_context_get_state(m_context) == PA_CONTEXT_READY) {
      const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 1};
      m_recorder = pa_stream_new(m_context, "sink clock recorder", &spec, nullptr);
      pa_stream_set_read_callback(m_recorder, &SinkClock::OnRead, this);
      pa_buffer_attr attr{};
      attr.maxlength = attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
      attr.fragsize = kRate / 10 * 2;  // 100 ms: the sink's latency stays the program's streams'
      pa_stream_connect_record(m_recorder, nullptr, &attr, PA_STREAM_NOFLAGS);

      // The player joins when the program's playback does, so that the
      // recording is left to the program and the monitor.
      pa_context_set_subscribe_callback(m_context, &SinkClock::OnEvent, this);
      if (pa_operation* op =
              pa_context_subscribe(m_context, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr))
        pa_operation_unref(op);
      m_ask = pa_context_rttime_new(m_context, pa_rtclock_now() + 50000, &SinkClock::OnAsk, this);
    }
    pa_threaded_mainloop_unlock(m_loop);
  }
  ~SinkClock() {
    pa_threaded_mainloop_lock(m_loop);
    if (m_ask) pa_threaded_mainloop_get_api(m_loop)->time_free(m_ask);
    for (pa_stream* s : {m_recorder, m_player}) {
      if (!s) continue;
      pa_stream_disconnect(s);
      pa_stream_unref(s);
    }
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    pa_threaded_mainloop_unlock(m_loop);
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
  }

  // The sink's rate against nominal in ppm, positive when fast, between
  // `fromUs` and `toUs` (steady clock): as it plays, from the player's
  // reports, or as its monitor delivered to the recorder (what a recording
  // is stamped by, the server's lateness included).
  double PlayedPpm(double fromUs, double toUs, std::size_t* used) {
    std::lock_guard lock(m_mutex);
    return Ppm(m_points, fromUs, toUs, used);
  }
  double DeliveredPpm(double fromUs, double toUs, std::size_t* used) {
    std::lock_guard lock(m_mutex);
    return Ppm(m_deliveries, fromUs, toUs, used);
  }

 private:
  static constexpr unsigned kRate = 8000;
  static constexpr std::size_t kPieceBytes = kRate * 2;  // a second

  static double Ppm(const std::vector<std::pair<double, double>>& line, double fromUs, double toUs,
                    std::size_t* used) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [us, frame] : line) {
      if (us < fromUs || us > toUs) continue;
      const double x = (us - fromUs) / 1e6;
      n += 1;
      sx += x;
      sy += frame;
      sxx += x * x;
      sxy += x * frame;
    }
    *used = static_cast<std::size_t>(n);
    if (n < 10) return 0;
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return (slope / kRate - 1) * 1e6;
  }

  static void OnRead(pa_stream* s, size_t, void* data) {
    auto* self = static_cast<SinkClock*>(data);
    const double us =
        std::chrono::duration<double, std::micro>(Clock::now().time_since_epoch()).count();
    const void* bytes = nullptr;
    size_t n = 0;
    while (pa_stream_peek(s, &bytes, &n) == 0 && n > 0) {
      self->m_delivered += static_cast<double>(n / 2);
      pa_stream_drop(s);
    }
    std::lock_guard lock(self->m_mutex);
    self->m_deliveries.emplace_back(us, self->m_delivered);
  }
  // The first stream that joins the sink is the program's playback (the
  // tests' setup's keeping stream is there before): then the player starts,
  // in pieces of a second, four of them queued, a latency long enough to
  // leave the sink's to the program's stream.
  static void OnEvent(pa_context*, pa_subscription_event_type_t t, std::uint32_t, void* data) {
    auto* self = static_cast<SinkClock*>(data);
    if (self->m_player || (t & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_NEW)
      return;
    const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 1};
    self->m_player = pa_stream_new(self->m_context, "sink clock player", &spec, nullptr);
    pa_stream_set_write_callback(self->m_player, &SinkClock::OnWrite, self);
    pa_buffer_attr attr{};
    attr.maxlength = attr.prebuf = attr.fragsize = static_cast<std::uint32_t>(-1);
    attr.tlength = 4 * kPieceBytes;
    attr.minreq = kPieceBytes;
    pa_stream_connect_playback(self->m_player, nullptr, &attr, PA_STREAM_NOFLAGS, nullptr, nullptr);
  }
  static void OnWrite(pa_stream* s, size_t writable, void*) {
    static const std::vector<char> silence(kPieceBytes);
    for (; writable >= kPieceBytes; writable -= kPieceBytes)
      pa_stream_write(s, silence.data(), kPieceBytes, nullptr, 0, PA_SEEK_RELATIVE);
  }
  static void OnAsk(pa_mainloop_api*, pa_time_event* e, const timeval*, void* data) {
    auto* self = static_cast<SinkClock*>(data);
    if (self->m_player && pa_stream_get_state(self->m_player) == PA_STREAM_READY) {
      if (pa_operation* op =
              pa_stream_update_timing_info(self->m_player, &SinkClock::OnTiming, self))
        pa_operation_unref(op);
    }
    pa_context_rttime_restart(self->m_context, e, pa_rtclock_now() + 50000);
  }
  static void OnTiming(pa_stream* s, int ok, void* data) {
    auto* self = static_cast<SinkClock*>(data);
    const pa_timing_info* i = ok ? pa_stream_get_timing_info(s) : nullptr;
    if (!i || i->read_index_corrupt || !i->playing) return;
    PulseTimingReport r;
    r.timestampUs = std::int64_t{i->timestamp.tv_sec} * 1'000'000 + i->timestamp.tv_usec;
    r.readIndex = i->read_index;
    r.sinkUsec = i->sink_usec;
    const PulseStreamPoint p = PlaybackPoint(r, SteadyFromWall(r.timestampUs), 2, kRate);
    std::lock_guard lock(self->m_mutex);
    self->m_points.emplace_back(
        std::chrono::duration<double, std::micro>(p.at.time_since_epoch()).count(), p.frame);
  }

  pa_threaded_mainloop* m_loop = nullptr;
  pa_context* m_context = nullptr;
  pa_stream* m_recorder = nullptr;
  pa_stream* m_player = nullptr;
  pa_time_event* m_ask = nullptr;
  std::mutex m_mutex;
  std::vector<std::pair<double, double>> m_points;      // steady µs, the player's frame played
  std::vector<std::pair<double, double>> m_deliveries;  // steady µs, frames delivered
  double m_delivered = 0;                               // the mainloop's thread only
};

// The most a lateness of up to `lateUs(t)` at each moment t of `timesUs`
// can move the rate of a least-squares line through them, in ppm: a delay
// d_i of the i-th moment moves the fitted slope by sum((t_i - mean) d_i) /
// sum((t_i - mean)^2), which is greatest with every d_i at its bound on
// the side of its sign.
template <typename Late>
double LatenessPpm(const std::vector<double>& timesUs, Late lateUs) {
  if (timesUs.size() < 2) return 0;
  double mean = 0;
  for (double t : timesUs) mean += t;
  mean /= static_cast<double>(timesUs.size());
  double moved = 0, spread = 0;
  for (double t : timesUs) {
    moved += std::abs(t - mean) * lateUs(t);
    spread += (t - mean) * (t - mean);
  }
  return moved / spread * 1e6;
}

// The rate error of the stamps from `fromUs` on: their least-squares period
// against 20 ms, in ppm (the program's own fit of a run also leaves its
// gaps and bursts out).
double StampsPpm(const std::vector<double>& stampsUs, double fromUs) {
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < stampsUs.size(); ++i) {
    if (stampsUs[i] < fromUs) continue;
    const double x = static_cast<double>(i);
    n += 1;
    sx += x;
    sy += stampsUs[i];
    sxx += x * x;
    sxy += x * stampsUs[i];
  }
  const double periodUs = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  return (20000.0 / periodUs - 1) * 1e6;
}

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

TEST(WholeProgramOnPulse, FiguresAreTheSinksOwnClock) {
  testcard::MachineWatch machine;
  SinkClock sink;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("orvenda-whole-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path progress = folder / "progress.txt";
  const std::string json = Output(std::string("'") + ORVENDA_PROGRAM +
                                  "' --measure --json --maker a --model b --model-number c "
                                  "--output-dir '" +
                                  folder.string() + "' 2>'" + progress.string() + "'");
  std::string said;
  if (FILE* f = std::fopen(progress.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, f)) said += line;
    std::fclose(f);
  }
  std::filesystem::remove_all(folder);
  machine.Stop();
  std::printf("%s\n", machine.Summary().c_str());
  // What the machine added before a moment: within the buffer it ends.
  const auto lateUs = [&machine](double us) {
    const Clock::time_point at{std::chrono::microseconds(static_cast<std::int64_t>(us))};
    return machine.GreatestMs(at - std::chrono::milliseconds(20), at) * 1000;
  };
  const nlohmann::json record = nlohmann::json::parse(json, nullptr, false);
  ASSERT_TRUE(record.is_object()) << json << said;

  EXPECT_EQ(record["verdict"].get<std::string>().rfind("レベル１０", 0), 0u)
      << record["verdict"].get<std::string>();
  for (const char* direction : {"recording", "playback"}) {
    SCOPED_TRACE(direction);
    const nlohmann::json& d = record[direction];
    const auto stamps = d["stampsUs"].get<std::vector<double>>();
    ASSERT_EQ(stamps.size(), 1001u);
    std::size_t used = 0;
    // The last three quarters: when a stream starts, its sink rewinds what
    // it had rendered ahead, which its monitor has seen already, and the
    // monitor's position wobbles by some milliseconds for a few seconds.
    // A recording follows the monitor's deliveries, playback the sink's play
    // by the player's reports, over the same stretch.
    const bool recording = direction == std::string("recording");
    const double from = stamps.front() + (stamps.back() - stamps.front()) / 4;
    const double truth = recording ? sink.DeliveredPpm(from, stamps.back(), &used)
                                   : sink.PlayedPpm(from, stamps.back(), &used);
    ASSERT_GE(used, 100u) << "too little from the sink";
    // The program's stamps over the same stretch (a sink of the tests'
    // setup may run at another rate in the first quarter: the record's
    // rate, of the whole run, then differs from the truth's stretch). Both
    // the stamps and, for a recording, the deliveries the truth is fitted
    // to are delayed by a busy machine (a playback's truth is on the
    // server's stamps).
    const double measured = StampsPpm(stamps, from);
    std::vector<double> truthTimes;
    for (double t : stamps)
      if (t >= from) truthTimes.push_back(t);
    const double allowed = 10.0 + LatenessPpm(truthTimes, lateUs) * (recording ? 2 : 1);
    RecordProperty(std::string(direction) + "_ppm", std::to_string(measured));
    RecordProperty(std::string(direction) + "_sink_ppm", std::to_string(truth));
    RecordProperty(std::string(direction) + "_allowed_ppm", std::to_string(allowed));
    std::printf("%s: the program %+.1f ppm, the sink %+.1f ppm, allowed %.1f\n", direction,
                measured, truth, allowed);
    EXPECT_NEAR(measured, truth, allowed) << "the program's rate against the sink's, allowing "
                                          << allowed - 10.0 << " ppm for the machine's lateness";
    const std::string side = direction == std::string("recording") ? "input" : "output";
    EXPECT_EQ(record["devices"][side]["xruns"].get<int>(), 0);
    EXPECT_EQ(record["devices"][side]["backend"].get<std::string>(), "pulse");
    if (direction == std::string("playback")) {
      // The average is the first and last stamps' span: each may be late.
      const double average = std::stod(d["reported"]["averageMs"].get<std::string>());
      const double lateEndsMs = (lateUs(stamps.front()) + lateUs(stamps.back())) / 1000;
      EXPECT_NEAR(average, 20.0 / (1 + truth * 1e-6), 0.005 + lateEndsMs / 1000);
      for (std::size_t i = 1; i < stamps.size(); ++i)
        EXPECT_LT(stamps[i] - stamps[i - 1], 35000.0 + lateUs(stamps[i])) << "interval " << i;
    }
  }
}

}  // namespace
