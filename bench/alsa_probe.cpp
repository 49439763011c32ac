// What an ALSA device reports to a stream opened as the wave devices open
// theirs (8000 Hz, 16-bit mono, 10 ms periods, non-blocking), over time:
//
//   alsa_probe play [BUFFERS] [end]   writes BUFFERS buffers of 20 ms at
//       once (5 unless given), then samples state, snd_pcm_delay,
//       snd_pcm_avail and snd_pcm_status every 0.5 ms for 400 ms and prints
//       each change. "end" says what comes after the last buffer: "none"
//       (nothing, the default), "silence" (one period of silence written
//       once the last frame is due), "drain" (a non-blocking snd_pcm_drain),
//       "delayonly" (nothing, and from the last write on only snd_pcm_state
//       and snd_pcm_delay are asked, as a stream that has copied everything
//       asks them).
//   alsa_probe record [PERIODS]       starts capture and reads every period
//       (100 unless given) as poll() says it is there; prints each wake-up
//       and the frames it read.
//
// Times are milliseconds since the first write or the start. Not a test:
// a tool for looking at a sound stack (the same device as the program's,
// ALSA's "default", or the one named by ORVENDA_PROBE_PCM).
#include <alsa/asoundlib.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double TsMs(const snd_htimestamp_t& t) { return t.tv_sec * 1e3 + t.tv_nsec / 1e6; }

snd_pcm_t* Open(bool input, snd_pcm_uframes_t* period, snd_pcm_uframes_t* buffer) {
  const char* name =
      std::getenv("ORVENDA_PROBE_PCM") ? std::getenv("ORVENDA_PROBE_PCM") : "default";
  snd_pcm_t* pcm = nullptr;
  int err = snd_pcm_open(&pcm, name, input ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                         SND_PCM_NONBLOCK);
  if (err < 0) {
    std::fprintf(stderr, "open %s: %s\n", name, snd_strerror(err));
    std::exit(1);
  }
  snd_pcm_hw_params_t* hw;
  snd_pcm_hw_params_alloca(&hw);
  snd_pcm_hw_params_any(pcm, hw);
  snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
  snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE);
  snd_pcm_hw_params_set_channels(pcm, hw, 1);
  snd_pcm_hw_params_set_rate(pcm, hw, 8000, 0);
  unsigned periodUs = 10000, bufferUs = input ? 200000 : 100000, periodsMin = 3;
  snd_pcm_hw_params_set_periods_min(pcm, hw, &periodsMin, nullptr);
  snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodUs, nullptr);
  snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferUs, nullptr);
  if ((err = snd_pcm_hw_params(pcm, hw)) < 0) {
    std::fprintf(stderr, "hw_params: %s\n", snd_strerror(err));
    std::exit(1);
  }
  snd_pcm_hw_params_get_period_size(hw, period, nullptr);
  snd_pcm_hw_params_get_buffer_size(hw, buffer);
  snd_pcm_sw_params_t* sw;
  snd_pcm_sw_params_alloca(&sw);
  snd_pcm_sw_params_current(pcm, sw);
  snd_pcm_sw_params_set_avail_min(pcm, sw, *period);
  snd_pcm_sw_params_set_start_threshold(pcm, sw, input ? *buffer * 2 : 1);
  snd_pcm_sw_params_set_tstamp_mode(pcm, sw, SND_PCM_TSTAMP_ENABLE);
  snd_pcm_sw_params_set_tstamp_type(pcm, sw, SND_PCM_TSTAMP_TYPE_MONOTONIC);
  snd_pcm_sw_params(pcm, sw);
  snd_pcm_prepare(pcm);
  std::printf("device %s (%s): period %lu frames, buffer %lu frames\n", name,
              snd_pcm_type_name(snd_pcm_type(pcm)), *period, *buffer);
  return pcm;
}

struct Sample {
  snd_pcm_state_t state;
  int delayErr;
  snd_pcm_sframes_t delay, avail;
  snd_pcm_sframes_t statusDelay;
  snd_pcm_uframes_t statusAvail;
  snd_htimestamp_t htstamp, trigger;
  bool operator!=(const Sample& o) const {
    return state != o.state || delay != o.delay || avail != o.avail ||
           statusDelay != o.statusDelay || statusAvail != o.statusAvail || delayErr != o.delayErr;
  }
};

// With only, just snd_pcm_state and snd_pcm_delay, the two calls a stream
// makes once everything is written: neither updates an ioplug device's
// pointer, so neither notices an underrun that the pointer would report.
Sample Take(snd_pcm_t* pcm, bool only = false) {
  Sample s{};
  s.delayErr = snd_pcm_delay(pcm, &s.delay);
  s.state = snd_pcm_state(pcm);
  if (only) return s;
  s.avail = snd_pcm_avail(pcm);
  s.state = snd_pcm_state(pcm);
  snd_pcm_status_t* st;
  snd_pcm_status_alloca(&st);
  if (snd_pcm_status(pcm, st) == 0) {
    s.statusDelay = snd_pcm_status_get_delay(st);
    s.statusAvail = snd_pcm_status_get_avail(st);
    snd_pcm_status_get_htstamp(st, &s.htstamp);
    snd_pcm_status_get_trigger_htstamp(st, &s.trigger);
  }
  return s;
}

int Play(int buffers, const std::string& end) {
  snd_pcm_uframes_t period, buffer;
  snd_pcm_t* pcm = Open(false, &period, &buffer);
  std::vector<short> sound(160 * buffers, 1000), silence(period, 0);
  const bool delayOnly = end.starts_with("delayonly");
  const auto t0 = Clock::now();
  snd_pcm_uframes_t written = 0;
  const snd_pcm_uframes_t total = sound.size();
  Sample last{};
  last.state = SND_PCM_STATE_OPEN;
  bool ended = false;
  std::printf("   ms  state     written  delay  avail  st.delay st.avail  htstamp-trigger(ms)\n");
  while (Ms(t0) < 400) {
    if (written < total) {
      const snd_pcm_sframes_t n = snd_pcm_writei(pcm, sound.data() + written, total - written);
      if (n > 0) written += n;
    }
    Sample s = Take(pcm, delayOnly && written == total);
    const double now = Ms(t0);
    if (!ended && written == total && now >= total / 8.0) {
      ended = true;
      if (end == "silence") {
        const snd_pcm_sframes_t n = snd_pcm_writei(pcm, silence.data(), silence.size());
        std::printf("%6.1f  (last frame due: wrote %ld frames of silence)\n", now, long(n));
      } else if (end == "drain") {
        const int err = snd_pcm_drain(pcm);
        std::printf("%6.1f  (last frame due: drain returns %s)\n", now,
                    err == 0 ? "0" : snd_strerror(err));
      } else {
        std::printf("%6.1f  (last frame due)\n", now);
      }
      s = Take(pcm, delayOnly);
    }
    if (s != last) {
      std::printf("%6.1f  %-8s %7lu %6ld %6ld %8ld %8lu  %8.1f\n", now, snd_pcm_state_name(s.state),
                  written, s.delayErr == 0 ? long(s.delay) : long(s.delayErr), long(s.avail),
                  long(s.statusDelay), s.statusAvail, TsMs(s.htstamp) - TsMs(s.trigger));
      last = s;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  snd_pcm_close(pcm);
  return 0;
}

int Record(int periods) {
  snd_pcm_uframes_t period, buffer;
  snd_pcm_t* pcm = Open(true, &period, &buffer);
  std::vector<short> data(buffer);
  const int nfds = snd_pcm_poll_descriptors_count(pcm);
  std::vector<pollfd> fds(nfds);
  snd_pcm_start(pcm);
  const auto t0 = Clock::now();
  double lastFull = 0;
  unsigned long frames = 0, nextBuffer = 160;
  std::printf("   ms  avail  read  (20 ms buffer full: interval)\n");
  for (int wakes = 0; frames < period * periods && wakes < periods * 20; ++wakes) {
    snd_pcm_poll_descriptors(pcm, fds.data(), nfds);
    poll(fds.data(), nfds, 1000);
    unsigned short revents = 0;
    snd_pcm_poll_descriptors_revents(pcm, fds.data(), nfds, &revents);
    const double now = Ms(t0);
    const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
    const snd_pcm_sframes_t n = snd_pcm_readi(pcm, data.data(), data.size());
    if (n > 0) frames += n;
    std::printf("%6.1f %6ld %5ld", now, long(avail), long(n));
    while (frames >= nextBuffer) {
      std::printf("  (%5.1f)", now - lastFull);
      lastFull = now;
      nextBuffer += 160;
    }
    std::printf("\n");
  }
  snd_pcm_close(pcm);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "play") return Play(argc > 2 ? std::atoi(argv[2]) : 5, argc > 3 ? argv[3] : "none");
  if (what == "record") return Record(argc > 2 ? std::atoi(argv[2]) : 100);
  std::fprintf(stderr,
               "usage: alsa_probe play [BUFFERS] [none|silence|drain] | record [PERIODS]\n");
  return 2;
}
