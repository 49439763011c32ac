// The stamp lag of the wave devices against the truth: from the moment the
// device completes a 20 ms buffer to the moment a receiving thread's
// GetMessage returns it (where the engines take their stamp), for capture
// and for playback, beside a bare ALSA poll loop written for the benchmark
// that stamps on the same device in the same run.
//
//   stamp_lag_truth [virtual] [testcard] [testcard-frame] [--buffers N] [--wake-watch]
//
// --wake-watch: the program's wake-up watch (platform/sound/wake_lateness.h)
// runs beside every loop, as it does beside a measurement, and its figures
// are printed after each: run with and without it to see what it costs.
//
// testcard: the project's test card (tests/testcard/), period pointer, with
// a private ALSA configuration; the device's true completion of each buffer
// is in the card's log. testcard-frame: the same card with a pointer that
// moves frame by frame. virtual: ALSA's "default" device, the virtual sound
// card when run under scripts/virtual-sound-card.sh; its plugin gives no
// timestamp of its own, so the reference there is the moment the device
// thread's poll() (or the bare loop's) woke for the buffer's last period.
// "virtual" runs first whatever the order: the test card's configuration
// takes the sound server out of the way for the rest of the process.
#include <alsa/asoundlib.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/engine_road.h"
#include "bench/lag_summary.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/message_queue.h"
#include "platform/kernel/winthread.h"
#include "platform/sound/realtime.h"
#include "platform/sound/wake_lateness.h"
#include "platform/sound/wave_alsa.h"
#include "platform/sound/wave_backend.h"
#include "platform/sound/wave_observer.h"
#include "tests/testcard/ideal_stamper.h"
#include "tests/testcard/private_alsa.h"

namespace {

using Clock = std::chrono::steady_clock;
using Time = Clock::time_point;

constexpr int kWarmUp = 10;  // buffers not counted: the stream settles
constexpr unsigned kRate = 8000;
constexpr snd_pcm_uframes_t kPeriod = 80;
constexpr snd_pcm_uframes_t kBufferFrames = 160;  // 20 ms, 320 bytes

std::int64_t Ns(Time t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// One measured row: each buffer's stamp and, where the device's own
// reference comes from the device thread, that reference.
struct Row {
  std::vector<std::int64_t> stampNs;
  std::vector<std::int64_t> wakeNs;  // the poll wake for the buffer (virtual card)
};

// --- the engines' road: the backend, a program thread, GetMessage ---

std::optional<Row> RunEngine(const std::string& pcm, bool input, int buffers) {
  AlsaWaveBackend alsa(AlsaWaveBackend::Options{pcm, pcm});
  engine_road::ReadyTimes wakes;
  alsa.SetObserver(&wakes);
  ScopedWaveBackend installed(alsa);
  engine_road::Row road;
  const bool ok = engine_road::Run(input, buffers, 0, &road);
  alsa.SetObserver(nullptr);
  if (!ok) return std::nullopt;
  Row row;
  row.stampNs = std::move(road.stampNs);
  row.wakeNs = wakes.Ready();
  return row;
}

// --- the bare loop: one thread, poll() on the PCM, stamp when done ---

std::optional<Row> RunBare(const std::string& name, bool input, int buffers) {
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, name.c_str(), input ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                   SND_PCM_NONBLOCK) < 0)
    return std::nullopt;
  snd_pcm_hw_params_t* hw;
  snd_pcm_hw_params_alloca(&hw);
  snd_pcm_hw_params_any(pcm, hw);
  snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
  snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE);
  snd_pcm_hw_params_set_channels(pcm, hw, 1);
  snd_pcm_hw_params_set_rate(pcm, hw, kRate, 0);
  unsigned periodUs = 10000, bufferUs = input ? 200000 : 100000, periodsMin = 3;
  snd_pcm_hw_params_set_periods_min(pcm, hw, &periodsMin, nullptr);
  snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodUs, nullptr);
  snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferUs, nullptr);
  if (snd_pcm_hw_params(pcm, hw) < 0) {
    snd_pcm_close(pcm);
    return std::nullopt;
  }
  snd_pcm_uframes_t period = 0, ring = 0;
  snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
  snd_pcm_hw_params_get_buffer_size(hw, &ring);
  snd_pcm_sw_params_t* sw;
  snd_pcm_sw_params_alloca(&sw);
  snd_pcm_sw_params_current(pcm, sw);
  snd_pcm_sw_params_set_avail_min(pcm, sw, period);
  snd_pcm_sw_params_set_start_threshold(pcm, sw, input ? ring * 2 : 1);
  snd_pcm_sw_params(pcm, sw);
  snd_pcm_prepare(pcm);

  // At the device thread's priority, as the stream's own loop runs.
  MakeThreadRealtimeForSound(kSoundDevicePriority);
  Row row;
  std::vector<std::int16_t> scratch(ring);
  std::uint64_t frames = 0;  // read, or written
  std::uint64_t nextEnd = kBufferFrames;
  if (input) snd_pcm_start(pcm);
  std::vector<pollfd> fds(snd_pcm_poll_descriptors_count(pcm));
  bool ok = true;
  const auto deadline = Clock::now() + std::chrono::milliseconds(60000 + buffers * 40);
  while (static_cast<int>(row.stampNs.size()) < buffers && Clock::now() < deadline) {
    if (!input) {  // keep the ring full
      for (;;) {
        const snd_pcm_sframes_t put = snd_pcm_writei(pcm, scratch.data(), period);
        if (put == -EAGAIN) break;
        if (put < 0) {
          ok = false;
          break;
        }
        frames += static_cast<std::uint64_t>(put);
      }
      if (!ok) break;
    }
    snd_pcm_poll_descriptors(pcm, fds.data(), fds.size());
    if (poll(fds.data(), fds.size(), 1000) <= 0) continue;
    const std::int64_t woke = Ns(Clock::now());
    unsigned short revents = 0;
    snd_pcm_poll_descriptors_revents(pcm, fds.data(), fds.size(), &revents);
    if (revents & POLLERR) {
      ok = false;
      break;
    }
    std::uint64_t passed;
    if (input) {
      // Whole periods only: a pointer that moves frame by frame would
      // otherwise leave the loop a few frames into the next period, and its
      // next wake-up (at avail_min) a period late.
      for (;;) {
        const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
        if (avail < 0) {
          ok = false;
          break;
        }
        const snd_pcm_uframes_t whole = static_cast<snd_pcm_uframes_t>(avail) / period * period;
        if (whole == 0) break;
        const snd_pcm_sframes_t got =
            snd_pcm_readi(pcm, scratch.data(), std::min<snd_pcm_uframes_t>(whole, scratch.size()));
        if (got == -EAGAIN || got == 0) break;
        if (got < 0) {
          ok = false;
          break;
        }
        frames += static_cast<std::uint64_t>(got);
      }
      passed = frames;
    } else {
      snd_pcm_sframes_t delay = 0;
      if (snd_pcm_delay(pcm, &delay) < 0) delay = 0;
      passed = frames - std::min<std::uint64_t>(frames, std::max<snd_pcm_sframes_t>(delay, 0));
    }
    if (!ok) break;
    while (nextEnd <= passed && static_cast<int>(row.stampNs.size()) < buffers) {
      row.stampNs.push_back(Ns(Clock::now()));
      row.wakeNs.push_back(woke);
      nextEnd += kBufferFrames;
    }
  }
  snd_pcm_close(pcm);
  if (!ok || static_cast<int>(row.stampNs.size()) < buffers) return std::nullopt;
  return row;
}

// --- figures ---

using Summary = LagSummary;

Summary Summarize(std::vector<double> lagsUs) { return SummarizeLags(std::move(lagsUs)); }

// Lag of each counted buffer against the references (ns), in µs.
std::vector<double> Lags(const Row& row, const std::vector<std::int64_t>& referenceNs) {
  return LagsUs(row.stampNs, referenceNs, kWarmUp);
}

// The true completion of each buffer of the card's longest run in that
// direction since the log was last cleared.
std::vector<std::int64_t> TrueCompletions(const testcard::PrivateAlsa& alsa,
                                          const std::string& card, bool input, int buffers) {
  const std::vector<testcard::CardRun> runs = testcard::ParseLogFile(alsa.LogOf(card));
  const testcard::CardRun* run = testcard::LongestRun(runs, input);
  std::vector<std::int64_t> out;
  if (!run) return out;
  for (int i = 0; i < buffers; ++i) {
    const std::size_t k = (kBufferFrames * (i + 1) - 1) / run->periodFrames + 1;
    if (k > run->completionsNs.size()) break;
    out.push_back(run->completionsNs[k - 1]);
  }
  return out;
}

void Print(const char* device, const char* direction, const char* loop, const Summary& s,
           const Summary* bare) {
  std::printf("%-15s %-8s %-7s n %4zu  median %7.1f us  p99 %7.1f us  max %8.1f us", device,
              direction, loop, s.n, s.median, s.p99, s.max);
  if (bare && bare->median > 0)
    std::printf("  (x%.2f / x%.2f / x%.2f of bare)", s.median / bare->median, s.p99 / bare->p99,
                s.max / bare->max);
  std::printf("\n");
  std::fflush(stdout);
}

bool g_wakeWatch = false;

// The wake-up watch beside one loop, when asked for; prints its figures.
class Watch {
 public:
  Watch(const char* label, const char* direction, const char* loop)
      : m_label(label), m_direction(direction), m_loop(loop) {
    if (g_wakeWatch) m_monitor.Start();
  }
  ~Watch() {
    if (!g_wakeWatch) return;
    const WakeLatenessFigures f = m_monitor.Stop();
    std::printf(
        "%-15s %-8s %-7s watch: %lld wake-ups, median %.1f us  p99 %.1f us  max %.1f us%s\n",
        m_label, m_direction, m_loop, static_cast<long long>(f.wakes), f.medianNs / 1e3,
        f.p99Ns / 1e3, f.maxNs / 1e3, f.realtime ? "" : " (normal priority)");
  }

 private:
  const char* m_label;
  const char* m_direction;
  const char* m_loop;
  WakeLatenessMonitor m_monitor;
};

template <typename Run>
auto Watched(const char* label, const char* direction, const char* loop, Run run) {
  Watch watch(label, direction, loop);
  return run();
}

bool MeasureDevice(const char* label, const std::string& pcm, int buffers,
                   const testcard::PrivateAlsa* alsa) {
  bool ok = true;
  for (const bool input : {true, false}) {
    const char* direction = input ? "capture" : "playback";
    if (alsa) alsa->ClearLog(pcm);
    const std::optional<Row> bare =
        Watched(label, direction, "bare", [&] { return RunBare(pcm, input, buffers); });
    std::vector<std::int64_t> bareRef, engineRef;
    if (bare && alsa) bareRef = TrueCompletions(*alsa, pcm, input, buffers);
    if (alsa) alsa->ClearLog(pcm);
    const std::optional<Row> engine =
        Watched(label, direction, "engine", [&] { return RunEngine(pcm, input, buffers); });
    if (engine && alsa) engineRef = TrueCompletions(*alsa, pcm, input, buffers);
    if (!bare || !engine) {
      std::printf("%-15s %-8s could not run the %s loop\n", label, direction,
                  bare ? "engine" : "bare");
      ok = false;
      continue;
    }
    if (!alsa) {  // no truth: the poll wake for the buffer
      bareRef = bare->wakeNs;
      engineRef = engine->wakeNs;
    }
    const Summary b = Summarize(Lags(*bare, bareRef));
    const Summary e = Summarize(Lags(*engine, engineRef));
    Print(label, direction, "bare", b, nullptr);
    Print(label, direction, "engine", e, &b);
    if (alsa && engine->wakeNs.size() >= engine->stampNs.size()) {
      // The engine's lag in two: the device thread's wake-up from the truth,
      // and the rest (its own work, the post, the receiver's wake-up).
      Row toWake{engine->wakeNs, {}};
      Print(label, direction, " wake", Summarize(Lags(toWake, engineRef)), nullptr);
      Print(label, direction, " post", Summarize(Lags(*engine, engine->wakeNs)), nullptr);
    }
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  int buffers = 1000 + kWarmUp;
  bool virtualCard = false, card = false, cardFrame = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "virtual") {
      virtualCard = true;
    } else if (a == "testcard") {
      card = true;
    } else if (a == "testcard-frame") {
      cardFrame = true;
    } else if (a == "--wake-watch") {
      g_wakeWatch = true;
    } else if (a == "--buffers" && i + 1 < argc) {
      buffers = std::atoi(argv[++i]) + kWarmUp;
    } else {
      std::fprintf(stderr,
                   "usage: stamp_lag_truth [virtual] [testcard] [testcard-frame] [--buffers N] "
                   "[--wake-watch]\n");
      return 2;
    }
  }
  if (!virtualCard && !card && !cardFrame) card = true;
  int status = 0;
  if (virtualCard && !MeasureDevice("virtual card", "default", buffers, nullptr)) status = 1;
  if (card || cardFrame) {
    testcard::PrivateAlsa alsa(
        {{"bench_period", 0, 2000, false, 11}, {"bench_frame", 0, 2000, true, 12}}, "bench_period");
    if (card && !MeasureDevice("test card", "bench_period", buffers, &alsa)) status = 1;
    if (cardFrame && !MeasureDevice("test card frame", "bench_frame", buffers, &alsa)) status = 1;
  }
  return status;
}
