// The test card: an ALSA PCM (an external "ioplug" plugin) whose clock is
// known exactly, for tests of the program's timing against the truth.
//
// Period k of a run completes at
//   start + k * period * (1 + ppm / 10^6) + jitter_k
// where start is the moment of snd_pcm_start and jitter_k is a fresh
// pseudo-random offset in [0, jitter_us) for each period (it never
// accumulates). The hardware pointer either moves a whole period at each of
// those moments, as on real hardware ("period"), or frame by frame between
// them, as timer-scheduled sound servers move it ("frame").
//
// The poll descriptor is a timerfd armed for the moment avail reaches
// avail_min, so poll() wakes when a real card's would. Capture overruns
// when avail reaches the stop threshold (the ring is full), playback
// underruns when the pointer reaches what was written; the pointer then
// reports -EPIPE until snd_pcm_prepare. Capture delivers a ramp (each
// sample is its frame's index since the prepare, as a 16-bit number) or
// silence; playback discards what it is given.
//
// Configuration (all optional):
//   pcm.card { type orvenda_testcard
//              ppm 2000          # rate error, signed: +2000 is a slow card
//              jitter_us 4000    # each period's completion offset: [0, jitter)
//              seed 1            # of the jitter offsets
//              pointer period    # or frame
//              pattern ramp      # or silence (capture)
//              log "/path/file"  # the true completions, appended
//              loop_ms 120       # the loop's delay (0 to 10000); capture only loops
//              loop_gain 0.5     # of the loop, 1 unless given; 0 sends nothing back
//              loop_noise 0.001  # RMS of the noise added to the loop, 0 unless given
//            }
// The log has one line per event, "<direction> <what> ...":
//   capture start <ns> <rate> <period frames>
//   capture <k> <ns>           period k completed (k from 1 in each run)
//   capture xrun <k> <ns>      the overrun found at period k's completion
//   capture stop <ns>
// with CLOCK_MONOTONIC nanoseconds; direction is capture or playback.
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <fcntl.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kLogBytes = 1 << 20;  // of log kept until a stop

std::int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// A stateless mix of (seed, direction, k): the jitter of period k can be
// found again at any time without keeping a history.
std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

struct Config {
  double ppm = 0;
  std::int64_t jitterNs = 0;
  std::uint64_t seed = 1;
  bool framePointer = false;
  bool silence = false;
  std::string log;
  double loopMs = -1;  // the loop is off below 0
  double loopGain = 1;
  double loopNoise = 0;
};

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

// The sound a playback has played, by its moments on the card's clock, for
// the capture of the same name to hear. Shared by the two directions' PCMs
// (and kept while either is open); its mutex is taken inside a card's own.
class Loop {
 public:
  // Holds every frame of the last `seconds` at up to 48 kHz, allocated once.
  explicit Loop(double seconds)
      : m_ring(static_cast<std::size_t>(std::ceil(48000.0 * seconds)) + 64, 0.0f) {}

  // The playback was prepared: a new run whose frames count from 0.
  void Prepare() {
    std::lock_guard lock(m_mutex);
    Run& r = m_runs[m_current];
    if (r.startNs != kNever) m_current = (m_current + 1) % kRuns;
    m_runs[m_current] = Run{};
    m_runs[m_current].base = m_written;
  }
  void Start(std::int64_t startNs, double frameNs) {
    std::lock_guard lock(m_mutex);
    m_runs[m_current].startNs = startNs;
    m_runs[m_current].frameNs = frameNs;
  }
  void Stop(std::int64_t nowNs) {
    std::lock_guard lock(m_mutex);
    Run& r = m_runs[m_current];
    if (r.startNs != kNever && r.endNs == kNever) r.endNs = nowNs;
  }
  // Frames [first, first + count) of the current run: `samples` at `step`
  // samples apart.
  void Write(std::uint64_t first, const std::int16_t* samples, std::size_t step,
             std::size_t count) {
    std::lock_guard lock(m_mutex);
    Run& r = m_runs[m_current];
    for (std::size_t i = 0; i < count; ++i)
      m_ring[(r.base + first + i) % m_ring.size()] = samples[i * step];
    r.frames = first + count;
    m_written = r.base + r.frames;
  }
  // What was played at `atNs`: 0 where nothing was.
  double At(std::int64_t atNs) const {
    std::lock_guard lock(m_mutex);
    for (unsigned back = 0; back < kRuns; ++back) {
      const Run& r = m_runs[(m_current + kRuns - back) % kRuns];
      if (r.startNs == kNever || atNs < r.startNs) continue;
      if (atNs >= r.endNs) return 0;
      return Interpolate(r, static_cast<double>(atNs - r.startNs) / r.frameNs);
    }
    return 0;
  }

 private:
  static constexpr unsigned kRuns = 4;
  static constexpr int kHalfTaps = 16;
  struct Run {
    std::int64_t startNs = kNever, endNs = kNever;
    double frameNs = 1;
    std::uint64_t base = 0;    // the run's frame 0 in the ring's count
    std::uint64_t frames = 0;  // written in this run
  };

  // The band-limited sound between frames: a sinc under a Blackman window,
  // exact at whole frames.
  double Interpolate(const Run& r, double x) const {
    const double whole = std::floor(x), frac = x - whole;
    const auto at = static_cast<std::int64_t>(whole);
    if (frac == 0) return Sample(r, at);
    double sum = 0;
    for (int k = -kHalfTaps + 1; k <= kHalfTaps; ++k) {
      const double d = k - frac;  // from x to frame at + k
      const double w =
          0.42 + 0.5 * std::cos(M_PI * d / kHalfTaps) + 0.08 * std::cos(2 * M_PI * d / kHalfTaps);
      sum += Sample(r, at + k) * w * std::sin(M_PI * d) / (M_PI * d);
    }
    return sum;
  }
  double Sample(const Run& r, std::int64_t frame) const {
    if (frame < 0 || static_cast<std::uint64_t>(frame) >= r.frames) return 0;
    const std::uint64_t index = r.base + static_cast<std::uint64_t>(frame);
    if (index + m_ring.size() < m_written) return 0;  // overwritten since
    return m_ring[index % m_ring.size()];
  }

  mutable std::mutex m_mutex;
  std::vector<float> m_ring;
  std::uint64_t m_written = 0;  // frames written by every run
  Run m_runs[kRuns];
  unsigned m_current = 0;
};

// The loops of this process, by PCM name: the two directions of one name
// share one.
std::shared_ptr<Loop> LoopNamed(const std::string& name, double seconds) {
  static std::mutex mutex;
  static std::map<std::string, std::weak_ptr<Loop>> loops;
  std::lock_guard lock(mutex);
  std::shared_ptr<Loop> loop = loops[name].lock();
  if (!loop) {
    loop = std::make_shared<Loop>(seconds);
    loops[name] = loop;
  }
  return loop;
}

struct Card {
  snd_pcm_ioplug_t io{};
  Config config;
  bool capture = false;
  int timer = -1;
  int logFd = -1;
  std::vector<char> logBuffer;  // touched at the open: no page fault on the way
  std::size_t logUsed = 0;
  std::shared_ptr<Loop> loop;  // with loop_ms
  std::mt19937_64 noise;       // of the loop, from the seed

  std::mutex mutex;  // the app may call from more than one thread
  snd_pcm_uframes_t period = 0, buffer = 0;
  snd_pcm_uframes_t availMin = 1, stopThreshold = 0, boundary = 0;
  unsigned rate = 8000;
  bool running = false;
  bool xrun = false;
  std::int64_t startNs = 0;
  double periodNs = 0;        // the true period, rate error included
  std::uint64_t done = 0;     // periods completed in this run
  std::uint64_t hw = 0;       // frames the pointer has passed since the prepare
  std::int64_t armedNs = -2;  // the timer's setting: -1 off, 0 at once, -2 unknown

  const char* Direction() const { return capture ? "capture" : "playback"; }

  // The completion of period k (k >= 1) of this run.
  std::int64_t CompletionNs(std::uint64_t k) const {
    std::int64_t t = startNs + std::llround(static_cast<double>(k) * periodNs);
    if (config.jitterNs > 0 && k > 0) {
      const std::uint64_t r = Mix(config.seed ^ Mix(k * 2 + (capture ? 1 : 0)));
      t += static_cast<std::int64_t>(r % static_cast<std::uint64_t>(config.jitterNs));
    }
    return t;
  }

  std::uint64_t Appl() const { return io.appl_ptr; }

  // Capture frames [Appl(), Appl() + size) from the loop, into every
  // channel of `areas` from `offset`.
  void LoopBack(const snd_pcm_channel_area_t* areas, snd_pcm_uframes_t offset,
                snd_pcm_uframes_t size) {
    const double frameNs = periodNs / static_cast<double>(period);
    const double delayNs = config.loopMs * 1e6;
    std::normal_distribution<double> white(0.0, config.loopNoise * 32767.0);
    for (snd_pcm_uframes_t i = 0; i < size; ++i) {
      const double atNs = static_cast<double>(Appl() + i) * frameNs - delayNs;
      double v = config.loopGain * loop->At(startNs + std::llround(atNs));
      if (config.loopNoise > 0) v += white(noise);
      const auto value = static_cast<std::int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
      for (unsigned ch = 0; ch < io.channels; ++ch) {
        const snd_pcm_channel_area_t& a = areas[ch];
        auto* base = static_cast<char*>(a.addr) + a.first / 8;
        std::memcpy(base + (offset + i) * (a.step / 8), &value, sizeof value);
      }
    }
  }

  // Frames the application may move now, at pointer position `pos`.
  std::int64_t AvailAt(std::uint64_t pos) const {
    if (capture) return static_cast<std::int64_t>(pos) - static_cast<std::int64_t>(Appl());
    return static_cast<std::int64_t>(buffer) -
           (static_cast<std::int64_t>(Appl()) - static_cast<std::int64_t>(pos));
  }

  bool StopsAt(std::uint64_t pos) const {
    if (stopThreshold >= boundary && boundary != 0) return false;  // never stops
    if (io.state == SND_PCM_STATE_DRAINING) return false;
    return AvailAt(pos) >= static_cast<std::int64_t>(stopThreshold);
  }

  void Log(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (logFd < 0) return;
    char line[160];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n <= 0) return;
    const std::size_t size = std::min<std::size_t>(n, sizeof line - 1);
    if (logUsed + size > logBuffer.size()) Flush();
    if (logUsed + size > logBuffer.size()) return;
    std::memcpy(logBuffer.data() + logUsed, line, size);
    logUsed += size;
  }

  void Flush() {
    if (logFd < 0 || logUsed == 0) return;
    // Whole lines in one append, so two devices may share the file.
    const char* p = logBuffer.data();
    std::size_t left = logUsed;
    while (left > 0) {
      const ssize_t w = write(logFd, p, left);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      p += w;
      left -= static_cast<std::size_t>(w);
    }
    logUsed = 0;
  }

  // Moves the card's state to `now`: the periods completed since the last
  // look, each logged with its true moment, and an xrun where the card's
  // pointer met the ring's end. The application pointer has not moved since
  // the last look (every transfer looks first), so checking each completion
  // against it is exact.
  void Advance(std::int64_t now) {
    if (!running || xrun) return;
    while (CompletionNs(done + 1) <= now) {
      ++done;
      const std::int64_t at = CompletionNs(done);
      hw = done * period;
      Log("%s %" PRIu64 " %" PRId64 "\n", Direction(), done, at);
      if (StopsAt(hw)) {
        xrun = true;
        Log("%s xrun %" PRIu64 " %" PRId64 "\n", Direction(), done, at);
        Flush();
        return;
      }
    }
    if (config.framePointer) {
      const std::int64_t from = CompletionNs(done), to = CompletionNs(done + 1);
      const std::uint64_t part = now <= from
                                     ? 0
                                     : static_cast<std::uint64_t>(static_cast<double>(period) *
                                                                  static_cast<double>(now - from) /
                                                                  static_cast<double>(to - from));
      hw = done * period + std::min<std::uint64_t>(part, period - 1);
      if (StopsAt(hw)) {
        xrun = true;
        Log("%s xrun %" PRIu64 " %" PRId64 "\n", Direction(), done, now);
        Flush();
        return;
      }
    }
  }

  // The first moment the pointer is at `pos` or beyond.
  std::int64_t MomentOf(std::uint64_t pos) const {
    const std::uint64_t k = pos / period, rest = pos % period;
    if (rest == 0) return CompletionNs(k);
    if (!config.framePointer) return CompletionNs(k + 1);
    const std::int64_t from = CompletionNs(k), to = CompletionNs(k + 1);
    return from + static_cast<std::int64_t>(
                      std::ceil(static_cast<double>(to - from) * static_cast<double>(rest) /
                                static_cast<double>(period)));
  }

  // What poll() should say now.
  bool Ready() const {
    if (xrun) return true;
    const snd_pcm_state_t state = io.state;
    if (state == SND_PCM_STATE_DRAINING) return hw >= Appl();
    if (running) return AvailAt(hw) >= static_cast<std::int64_t>(availMin);
    // Not running: a prepared playback ring has room; a capture has nothing.
    return !capture && state != SND_PCM_STATE_OPEN &&
           AvailAt(hw) >= static_cast<std::int64_t>(availMin);
  }

  // Sets the timer to the moment poll() should wake: at once when it should
  // already, else when avail reaches avail_min (or a drain ends).
  void Rearm(std::uint64_t appl) {
    std::int64_t want;
    if (Ready()) {
      want = 0;
    } else if (running) {
      std::uint64_t target;
      if (io.state == SND_PCM_STATE_DRAINING)
        target = appl;
      else if (capture)
        target = appl + availMin;
      else
        target = appl + availMin > buffer ? appl + availMin - buffer : 0;
      want = target <= hw ? 0 : MomentOf(target);
    } else {
      want = -1;
    }
    if (want == armedNs) return;
    itimerspec spec{};
    if (want == 0) {
      spec.it_value.tv_nsec = 1;  // long past: fires at once
    } else if (want > 0) {
      spec.it_value.tv_sec = want / 1'000'000'000;
      spec.it_value.tv_nsec = want % 1'000'000'000;
    }
    timerfd_settime(timer, TFD_TIMER_ABSTIME, &spec, nullptr);
    armedNs = want;
  }
  void Rearm() { Rearm(Appl()); }
};

Card* Of(snd_pcm_ioplug_t* io) { return static_cast<Card*>(io->private_data); }

int CardStart(snd_pcm_ioplug_t* io) {
  Card* c = Of(io);
  std::lock_guard lock(c->mutex);
  c->startNs = NowNs();
  c->running = true;
  c->xrun = false;
  c->done = 0;
  c->hw = 0;
  c->periodNs = static_cast<double>(c->period) * 1e9 / c->rate * (1.0 + c->config.ppm / 1e6);
  if (c->loop && !c->capture) c->loop->Start(c->startNs, c->periodNs / c->period);
  c->Log("%s start %" PRId64 " %u %lu\n", c->Direction(), c->startNs, c->rate, c->period);
  c->Rearm();
  return 0;
}

int CardStop(snd_pcm_ioplug_t* io) {
  Card* c = Of(io);
  std::lock_guard lock(c->mutex);
  if (c->running) {
    const std::int64_t now = NowNs();
    c->Advance(now);
    if (c->loop && !c->capture) c->loop->Stop(now);
    c->Log("%s stop %" PRId64 "\n", c->Direction(), now);
  }
  c->running = false;
  c->xrun = false;
  c->Flush();
  c->Rearm();
  return 0;
}

snd_pcm_sframes_t CardPointer(snd_pcm_ioplug_t* io) {
  Card* c = Of(io);
  std::lock_guard lock(c->mutex);
  c->Advance(NowNs());
  c->Rearm();
  if (c->xrun) return -EPIPE;
  return static_cast<snd_pcm_sframes_t>(c->hw % c->boundary);
}

snd_pcm_sframes_t CardTransfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                               snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
  Card* c = Of(io);
  std::lock_guard lock(c->mutex);
  if (c->capture && c->loop) {
    c->LoopBack(areas, offset, size);
  } else if (c->loop) {
    const snd_pcm_channel_area_t& a = areas[0];
    const auto* base = static_cast<const char*>(a.addr) + a.first / 8 + offset * (a.step / 8);
    c->loop->Write(c->Appl(), reinterpret_cast<const std::int16_t*>(base), a.step / 16, size);
  } else if (c->capture) {
    const std::uint64_t first = c->Appl();
    for (unsigned ch = 0; ch < io->channels; ++ch) {
      const snd_pcm_channel_area_t& a = areas[ch];
      auto* base = static_cast<char*>(a.addr) + a.first / 8;
      const unsigned step = a.step / 8;
      for (snd_pcm_uframes_t i = 0; i < size; ++i) {
        // One S16 sample: a plain `silence ? 0 : ...` would be an int, and
        // write two bytes past the frame (past the caller's buffer at the
        // last one).
        const std::int16_t value = c->config.silence ? 0 : static_cast<std::int16_t>(first + i);
        std::memcpy(base + (offset + i) * step, &value, sizeof value);
      }
    }
  }
  // The application pointer moves by `size` when this returns.
  c->Rearm(c->Appl() + size);
  return static_cast<snd_pcm_sframes_t>(size);
}

int CardPrepare(snd_pcm_ioplug_t* io) {
  Card* c = Of(io);
  std::lock_guard lock(c->mutex);
  c->running = false;
  c->xrun = false;
  c->done = 0;
  c->hw = 0;
  if (c->loop && !c->capture) c->loop->Prepare();
  c->Flush();
  c->Rearm(0);
  return 0;
}

int CardHwParams(snd_pcm_ioplug_t* io, snd_pcm_hw_params_t*) {
  Card* c = Of(io);
  std::lock_guard lock(c->mutex);
  c->period = io->period_size;
  c->buffer = io->buffer_size;
  c->rate = io->rate;
  c->stopThreshold = c->buffer;
  return 0;
}

int CardSwParams(snd_pcm_ioplug_t* io, snd_pcm_sw_params_t* params) {
  Card* c = Of(io);
  std::lock_guard lock(c->mutex);
  snd_pcm_uframes_t v = 0;
  if (snd_pcm_sw_params_get_avail_min(params, &v) == 0) c->availMin = v ? v : 1;
  if (snd_pcm_sw_params_get_stop_threshold(params, &v) == 0) c->stopThreshold = v;
  if (snd_pcm_sw_params_get_boundary(params, &v) == 0 && v) c->boundary = v;
  c->Rearm();
  return 0;
}

int CardPollRevents(snd_pcm_ioplug_t* io, struct pollfd* pfd, unsigned int nfds,
                    unsigned short* revents) {
  Card* c = Of(io);
  std::lock_guard lock(c->mutex);
  if (nfds >= 1 && (pfd[0].revents & POLLIN)) {
    std::uint64_t ticks;
    [[maybe_unused]] ssize_t r = read(c->timer, &ticks, sizeof ticks);
    c->armedNs = -2;
  }
  c->Advance(NowNs());
  unsigned short events = 0;
  if (c->Ready()) events = c->capture ? POLLIN : POLLOUT;
  if (c->xrun) events |= POLLERR;
  *revents = events;
  c->Rearm();
  return 0;
}

int CardClose(snd_pcm_ioplug_t* io) {
  Card* c = Of(io);
  {
    std::lock_guard lock(c->mutex);
    if (c->running) {
      const std::int64_t now = NowNs();
      c->Advance(now);
      if (c->loop && !c->capture) c->loop->Stop(now);
      c->Log("%s stop %" PRId64 "\n", c->Direction(), now);
    }
    c->Flush();
  }
  if (c->timer >= 0) close(c->timer);
  if (c->logFd >= 0) close(c->logFd);
  delete c;
  return 0;
}

const snd_pcm_ioplug_callback_t kCallbacks = [] {
  snd_pcm_ioplug_callback_t cb{};
  cb.start = CardStart;
  cb.stop = CardStop;
  cb.pointer = CardPointer;
  cb.transfer = CardTransfer;
  cb.close = CardClose;
  cb.hw_params = CardHwParams;
  cb.sw_params = CardSwParams;
  cb.prepare = CardPrepare;
  cb.poll_revents = CardPollRevents;
  return cb;
}();

int SetConstraints(snd_pcm_ioplug_t* io) {
  static const unsigned kAccess[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
  static const unsigned kFormats[] = {SND_PCM_FORMAT_S16_LE};
  static const unsigned kRates[] = {8000, 16000, 44100, 48000};
  int err;
  if ((err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 1, kAccess)) < 0 ||
      (err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 1, kFormats)) < 0 ||
      (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 2)) < 0 ||
      (err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_RATE, 4, kRates)) < 0 ||
      (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 32, 65536)) < 0 ||
      (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64)) < 0 ||
      (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 64, 1024 * 1024)) <
          0)
    return err;
  return 0;
}

int ReadConfig(snd_config_t* conf, Config* out) {
  snd_config_iterator_t i, next;
  snd_config_for_each(i, next, conf) {
    snd_config_t* n = snd_config_iterator_entry(i);
    const char* id;
    if (snd_config_get_id(n, &id) < 0) continue;
    const std::string key = id;
    if (key == "comment" || key == "type" || key == "hint") continue;
    if (key == "ppm" || key == "jitter_us" || key == "seed" || key == "loop_ms" ||
        key == "loop_gain" || key == "loop_noise") {
      double v = 0;
      long l = 0;
      if (snd_config_get_real(n, &v) < 0) {
        if (snd_config_get_integer(n, &l) < 0) {
          SNDERR("orvenda_testcard: %s must be a number", id);
          return -EINVAL;
        }
        v = static_cast<double>(l);
      }
      if (key == "ppm") out->ppm = v;
      if (key == "jitter_us") out->jitterNs = static_cast<std::int64_t>(v * 1000);
      if (key == "seed") out->seed = static_cast<std::uint64_t>(v);
      if (key == "loop_ms") out->loopMs = v;
      if (key == "loop_gain") out->loopGain = v;
      if (key == "loop_noise") out->loopNoise = v;
      continue;
    }
    const char* s = nullptr;
    if (snd_config_get_string(n, &s) < 0) {
      SNDERR("orvenda_testcard: %s must be a string", id);
      return -EINVAL;
    }
    if (key == "pointer" && (std::strcmp(s, "period") == 0 || std::strcmp(s, "frame") == 0)) {
      out->framePointer = std::strcmp(s, "frame") == 0;
    } else if (key == "pattern" &&
               (std::strcmp(s, "ramp") == 0 || std::strcmp(s, "silence") == 0)) {
      out->silence = std::strcmp(s, "silence") == 0;
    } else if (key == "log") {
      out->log = s;
    } else {
      SNDERR("orvenda_testcard: unknown setting %s %s", id, s);
      return -EINVAL;
    }
  }
  if (out->jitterNs < 0) return -EINVAL;
  if (out->loopMs > 10000 || out->loopGain < 0 || out->loopNoise < 0) {
    SNDERR("orvenda_testcard: loop_ms is 0 to 10000, loop_gain and loop_noise not negative");
    return -EINVAL;
  }
  return 0;
}

}  // namespace

extern "C" {

SND_PCM_PLUGIN_DEFINE_FUNC(orvenda_testcard) {
  (void)root;
  Config config;
  int err = ReadConfig(conf, &config);
  if (err < 0) return err;

  auto* c = new Card;
  c->config = config;
  c->capture = stream == SND_PCM_STREAM_CAPTURE;
  if (config.loopMs >= 0) c->loop = LoopNamed(name, config.loopMs / 1000 + 2);
  c->noise.seed(config.seed);
  c->timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (c->timer < 0) {
    delete c;
    return -errno;
  }
  if (!config.log.empty()) {
    c->logFd = open(config.log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    // The log goes to its file at a stop, not on the way to a completion: a
    // real card writes no file while it runs. A whole measurement's lines
    // (some 4000) fit many times over.
    c->logBuffer.assign(kLogBytes, '\0');
    if (c->logFd < 0) {
      err = -errno;
      close(c->timer);
      delete c;
      return err;
    }
  }
  c->io.version = SND_PCM_IOPLUG_VERSION;
  c->io.name = "Orvenda test card";
  c->io.flags = SND_PCM_IOPLUG_FLAG_MONOTONIC | SND_PCM_IOPLUG_FLAG_BOUNDARY_WA;
  c->io.poll_fd = c->timer;
  c->io.poll_events = POLLIN;
  c->io.mmap_rw = 0;
  c->io.callback = &kCallbacks;
  c->io.private_data = c;
  c->boundary = ~snd_pcm_uframes_t{0};
  err = snd_pcm_ioplug_create(&c->io, name, stream, mode);
  if (err < 0) {
    if (c->logFd >= 0) close(c->logFd);
    close(c->timer);
    delete c;
    return err;
  }
  if ((err = SetConstraints(&c->io)) < 0) {
    snd_pcm_ioplug_delete(&c->io);  // closes through CardClose
    return err;
  }
  *pcmp = c->io.pcm;
  return 0;
}

SND_PCM_PLUGIN_SYMBOL(orvenda_testcard)

}  // extern "C"
