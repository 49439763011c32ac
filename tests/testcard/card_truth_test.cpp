// The test card itself keeps the truth it is configured with, so that a
// failing truth test points at the program and not at the card. Bare ALSA
// calls, as the program's device thread makes them: non-blocking, 10 ms
// periods, woken by poll().
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "tests/testcard/ideal_stamper.h"
#include "tests/testcard/truth_cases.h"

namespace testcard {
namespace {

constexpr unsigned kRate = 8000;
constexpr snd_pcm_uframes_t kPeriod = 80;  // 10 ms

std::int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

struct Pcm {
  snd_pcm_t* pcm = nullptr;
  ~Pcm() {
    if (pcm) snd_pcm_close(pcm);
  }
};

// Opens the card in the program's format: 10 ms periods, a ring of
// `periods` periods, avail_min `availMin`, started by the caller (capture)
// or by the first write (playback).
void Open(Pcm* p, const std::string& name, bool capture, unsigned periods,
          snd_pcm_uframes_t availMin, int mode = SND_PCM_NONBLOCK) {
  ASSERT_EQ(snd_pcm_open(&p->pcm, name.c_str(),
                         capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK, mode),
            0);
  snd_pcm_hw_params_t* hw;
  snd_pcm_hw_params_alloca(&hw);
  ASSERT_GE(snd_pcm_hw_params_any(p->pcm, hw), 0);
  ASSERT_EQ(snd_pcm_hw_params_set_access(p->pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED), 0);
  ASSERT_EQ(snd_pcm_hw_params_set_format(p->pcm, hw, SND_PCM_FORMAT_S16_LE), 0);
  ASSERT_EQ(snd_pcm_hw_params_set_channels(p->pcm, hw, 1), 0);
  ASSERT_EQ(snd_pcm_hw_params_set_rate(p->pcm, hw, kRate, 0), 0);
  ASSERT_EQ(snd_pcm_hw_params_set_period_size(p->pcm, hw, kPeriod, 0), 0);
  ASSERT_EQ(snd_pcm_hw_params_set_buffer_size(p->pcm, hw, kPeriod * periods), 0);
  ASSERT_EQ(snd_pcm_hw_params(p->pcm, hw), 0);
  snd_pcm_sw_params_t* sw;
  snd_pcm_sw_params_alloca(&sw);
  snd_pcm_sw_params_current(p->pcm, sw);
  snd_pcm_sw_params_set_avail_min(p->pcm, sw, availMin);
  snd_pcm_sw_params_set_start_threshold(p->pcm, sw, capture ? kPeriod * periods * 2 : 1);
  ASSERT_EQ(snd_pcm_sw_params(p->pcm, sw), 0);
  ASSERT_EQ(snd_pcm_prepare(p->pcm), 0);
}

// Waits in poll() until the PCM says it is ready (or in error); the
// returned events, 0 on a time-out.
unsigned short WaitReady(snd_pcm_t* pcm, int timeoutMs) {
  const int n = snd_pcm_poll_descriptors_count(pcm);
  std::vector<pollfd> fds(n);
  snd_pcm_poll_descriptors(pcm, fds.data(), n);
  const std::int64_t deadline = NowNs() + std::int64_t{timeoutMs} * 1'000'000;
  for (;;) {
    const int left = static_cast<int>((deadline - NowNs()) / 1'000'000);
    if (left < 0 || poll(fds.data(), n, left) <= 0) return 0;
    unsigned short revents = 0;
    snd_pcm_poll_descriptors_revents(pcm, fds.data(), n, &revents);
    if (revents) return revents;
  }
}

const CardRun& OnlyRun(const std::vector<CardRun>& runs, bool capture) {
  const CardRun* r = LongestRun(runs, capture);
  EXPECT_NE(r, nullptr);
  static const CardRun none;
  return r ? *r : none;
}

// Period k of the logged run lies where the configuration puts it:
// start + k * period * (1 + ppm / 10^6) plus an offset in [0, jitter).
void ExpectCompletionsFollowTheRate(const CardRun& run, const CardSetting& card) {
  ASSERT_GT(run.completionsNs.size(), 100u);
  const double periodNs = kPeriod * 1e9 / kRate * (1 + card.ppm / 1e6);
  std::set<std::int64_t> offsets;
  for (std::size_t i = 0; i < run.completionsNs.size(); ++i) {
    const double k = static_cast<double>(i + 1);
    const double offset = run.completionsNs[i] - run.startNs - k * periodNs;
    ASSERT_GE(offset, -1.0) << "period " << i + 1;
    ASSERT_LT(offset, card.jitterUs * 1000.0 + 1.0) << "period " << i + 1;
    offsets.insert(static_cast<std::int64_t>(offset / 1000));
  }
  // Fresh offsets, not one fixed lag.
  EXPECT_GT(offsets.size(), run.completionsNs.size() / 4);
}

TEST(TestCard, CaptureCompletesPeriodsOnTheConfiguredClockAndDeliversTheRamp) {
  const CardSetting card = CardUnderTest(false);
  Alsa().ClearLog(card.name);
  std::vector<std::int16_t> got;
  std::vector<std::pair<std::int64_t, std::size_t>> wakes;  // after poll: time, frames read
  {
    Pcm p;
    ASSERT_NO_FATAL_FAILURE(Open(&p, card.name, true, 20, kPeriod));
    ASSERT_EQ(snd_pcm_start(p.pcm), 0);
    std::int16_t chunk[kPeriod * 4];
    while (got.size() < 300 * kPeriod) {
      ASSERT_NE(WaitReady(p.pcm, 1000) & POLLIN, 0) << "no period after " << got.size();
      const std::int64_t woke = NowNs();
      for (;;) {
        const snd_pcm_sframes_t n = snd_pcm_readi(p.pcm, chunk, kPeriod * 4);
        if (n == -EAGAIN) break;
        ASSERT_GT(n, 0) << snd_strerror(static_cast<int>(n));
        got.insert(got.end(), chunk, chunk + n);
      }
      wakes.emplace_back(woke, got.size());
    }
  }
  const std::vector<CardRun> runs = ParseLogFile(Alsa().LogOf(card.name));
  const CardRun& run = OnlyRun(runs, true);
  ExpectCompletionsFollowTheRate(run, card);
  EXPECT_FALSE(run.xrun);

  // Each frame is its index, none lost or repeated.
  for (std::size_t i = 0; i < got.size(); ++i)
    ASSERT_EQ(got[i], static_cast<std::int16_t>(i)) << "frame " << i;
  // The pointer moves a whole period at a time, and never before the
  // period's logged completion.
  for (const auto& [woke, frames] : wakes) {
    ASSERT_EQ(frames % kPeriod, 0u);
    const std::size_t k = frames / kPeriod;
    ASSERT_LE(k, run.completionsNs.size());
    EXPECT_GE(woke, run.completionsNs[k - 1]) << "period " << k << " came early";
  }
}

TEST(TestCard, PlaybackCompletesPeriodsOnTheConfiguredClockAndDrains) {
  const CardSetting card = CardUnderTest(false);
  Alsa().ClearLog(card.name);
  std::int64_t drained = 0;
  {
    Pcm p;
    ASSERT_NO_FATAL_FAILURE(Open(&p, card.name, false, 10, kPeriod));
    const std::vector<std::int16_t> zeros(kPeriod * 10);
    std::size_t written = 0;
    while (written < 300 * kPeriod) {
      const snd_pcm_sframes_t n = snd_pcm_writei(p.pcm, zeros.data(), zeros.size());
      if (n == -EAGAIN) {
        ASSERT_NE(WaitReady(p.pcm, 1000) & POLLOUT, 0) << "no room after " << written;
        continue;
      }
      ASSERT_GT(n, 0) << snd_strerror(static_cast<int>(n));
      written += static_cast<std::size_t>(n);
    }
    // A blocking drain returns once the last period has played.
    ASSERT_EQ(snd_pcm_nonblock(p.pcm, 0), 0);
    ASSERT_EQ(snd_pcm_drain(p.pcm), 0);
    drained = NowNs();
    EXPECT_EQ(snd_pcm_state(p.pcm), SND_PCM_STATE_SETUP);
  }
  const std::vector<CardRun> runs = ParseLogFile(Alsa().LogOf(card.name));
  const CardRun& run = OnlyRun(runs, false);
  ExpectCompletionsFollowTheRate(run, card);
  EXPECT_FALSE(run.xrun);
  ASSERT_GE(run.completionsNs.size(), 300u);
  EXPECT_GE(drained, run.completionsNs[299]);
}

TEST(TestCard, FramePointerMovesBetweenCompletionsPeriodPointerDoesNot) {
  for (const bool frame : {false, true}) {
    const CardSetting card = CardUnderTest(frame);
    Pcm p;
    ASSERT_NO_FATAL_FAILURE(Open(&p, card.name, true, 20, kPeriod));
    ASSERT_EQ(snd_pcm_start(p.pcm), 0);
    std::set<snd_pcm_sframes_t> partial;  // avail values that are not whole periods
    const std::int64_t until = NowNs() + 100'000'000;
    while (NowNs() < until) {
      const snd_pcm_sframes_t avail = snd_pcm_avail(p.pcm);
      ASSERT_GE(avail, 0);
      if (avail % kPeriod) partial.insert(avail);
      const timespec ms{0, 1'000'000};
      nanosleep(&ms, nullptr);
    }
    if (frame)
      EXPECT_GT(partial.size(), 20u) << "the frame pointer did not move between periods";
    else
      EXPECT_TRUE(partial.empty()) << "the period pointer moved inside a period";
  }
}

TEST(TestCard, OverrunAndUnderrunAsARealCardAndPrepareRecovers) {
  const CardSetting card = CardUnderTest(false);
  Alsa().ClearLog(card.name);
  // Capture: nobody reads, the ring of 200 ms fills. With avail_min at the
  // ring's size, poll() wakes at that moment.
  {
    Pcm p;
    ASSERT_NO_FATAL_FAILURE(Open(&p, card.name, true, 20, kPeriod * 20));
    ASSERT_EQ(snd_pcm_start(p.pcm), 0);
    EXPECT_NE(WaitReady(p.pcm, 1000) & POLLERR, 0);
    std::int16_t chunk[kPeriod];
    EXPECT_EQ(snd_pcm_readi(p.pcm, chunk, kPeriod), -EPIPE);
    EXPECT_EQ(snd_pcm_state(p.pcm), SND_PCM_STATE_XRUN);
    ASSERT_EQ(snd_pcm_prepare(p.pcm), 0);
    ASSERT_EQ(snd_pcm_start(p.pcm), 0);
    EXPECT_NE(WaitReady(p.pcm, 1000) & POLLERR, 0);  // avail_min is still the whole ring
    ASSERT_EQ(snd_pcm_prepare(p.pcm), 0);
    EXPECT_EQ(snd_pcm_state(p.pcm), SND_PCM_STATE_PREPARED);
  }
  // Playback: two periods written, then nothing; the pointer reaches the
  // last frame written.
  {
    Pcm p;
    ASSERT_NO_FATAL_FAILURE(Open(&p, card.name, false, 10, kPeriod * 10));
    const std::vector<std::int16_t> zeros(kPeriod * 2);
    ASSERT_EQ(snd_pcm_writei(p.pcm, zeros.data(), zeros.size()), 160);
    EXPECT_EQ(snd_pcm_state(p.pcm), SND_PCM_STATE_RUNNING);
    EXPECT_NE(WaitReady(p.pcm, 1000) & POLLERR, 0);
    EXPECT_EQ(snd_pcm_avail_update(p.pcm), -EPIPE);
    EXPECT_EQ(snd_pcm_writei(p.pcm, zeros.data(), zeros.size()), -EPIPE);
    ASSERT_EQ(snd_pcm_prepare(p.pcm), 0);
    EXPECT_EQ(snd_pcm_writei(p.pcm, zeros.data(), zeros.size()), 160);
    EXPECT_EQ(snd_pcm_state(p.pcm), SND_PCM_STATE_RUNNING);
  }
  const std::vector<CardRun> runs = ParseLogFile(Alsa().LogOf(card.name));
  int xruns = 0;
  for (const CardRun& r : runs) xruns += r.xrun;
  EXPECT_EQ(xruns, 3);
  // Capture overran with a full ring, 20 periods; playback with 2 played.
  ASSERT_GE(runs.size(), 3u);
  EXPECT_EQ(runs[0].completionsNs.size(), 20u);
  EXPECT_EQ(runs[2].completionsNs.size(), 2u);
}

}  // namespace
}  // namespace testcard
