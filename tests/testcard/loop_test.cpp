// The test card's loop keeps the truth it is configured with: capture frame
// m holds what the playback played the configured delay before frame m's
// moment on the card's clock, at its gain and with its noise. Bare ALSA
// calls; the moments come from the card's own log.
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <time.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/testcard/ideal_stamper.h"
#include "tests/testcard/private_alsa.h"

namespace testcard {
namespace {

constexpr unsigned kRate = 8000;
constexpr snd_pcm_uframes_t kPeriod = 80;  // 10 ms

// The loops under test, one PCM each.
const std::vector<CardSetting>& LoopCards() {
  static const std::vector<CardSetting> cards = {
      {"loop20_zero_period", 0, 2000, false, 1, 20},
      {"loop120_plus500_frame", 500, 2000, true, 2, 120},
      {"loop480_minus500_period", -500, 2000, false, 3, 480},
      {"loop50_quarter_noisy", 0, 2000, false, 4, 50, 0.25, 0.01},
      {"loop50_silent", 0, 2000, false, 5, 50, 0},
  };
  return cards;
}

PrivateAlsa& Alsa() {
  static PrivateAlsa alsa(LoopCards(), LoopCards()[0].name);
  return alsa;
}

const CardSetting& Card(const std::string& name) {
  for (const CardSetting& c : LoopCards())
    if (c.name == name) return c;
  throw std::invalid_argument(name);
}

// The sound played: two tones, a continuous function of the frame.
double Tone(double frame) {
  return 6000 * std::sin(2 * M_PI * 300 * frame / kRate) +
         4000 * std::sin(2 * M_PI * 1700 * frame / kRate + 1);
}

struct Pcm {
  snd_pcm_t* pcm = nullptr;
  ~Pcm() {
    if (pcm) snd_pcm_close(pcm);
  }
};

void Open(Pcm* p, const std::string& name, bool capture) {
  ASSERT_EQ(
      snd_pcm_open(&p->pcm, name.c_str(),
                   capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK),
      0);
  ASSERT_EQ(snd_pcm_set_params(p->pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                               kRate, 0, 200'000),
            0);
}

struct LoopRun {
  std::vector<std::int16_t> captured;
  std::int64_t captureStartNs = 0, playbackStartNs = 0;
  double frameNs = 0;  // on the card's clock
};

// Captures `captureFrames` while the playback, started 50 ms after the
// capture, plays `playFrames` frames of the tone and then runs dry.
LoopRun RunLoop(const CardSetting& card, std::size_t playFrames, std::size_t captureFrames) {
  Alsa().ClearLog(card.name);
  LoopRun run;
  {
    Pcm in, out;
    Open(&in, card.name, true);
    Open(&out, card.name, false);
    if (!in.pcm || !out.pcm) return run;
    std::vector<std::int16_t> sound(playFrames);
    for (std::size_t n = 0; n < playFrames; ++n) sound[n] = std::lround(Tone(n));
    EXPECT_EQ(snd_pcm_start(in.pcm), 0);
    const timespec wait{0, 50'000'000};
    nanosleep(&wait, nullptr);
    std::size_t played = 0;
    std::int16_t chunk[kPeriod * 8];
    for (int rounds = 0; run.captured.size() < captureFrames && rounds < 5000; ++rounds) {
      if (played < sound.size()) {
        const snd_pcm_sframes_t n = snd_pcm_writei(
            out.pcm, sound.data() + played, std::min<std::size_t>(sound.size() - played, 800));
        if (n > 0) played += static_cast<std::size_t>(n);
      }
      for (;;) {
        const snd_pcm_sframes_t n = snd_pcm_readi(in.pcm, chunk, kPeriod * 8);
        if (n <= 0) {
          EXPECT_EQ(n, -EAGAIN) << snd_strerror(static_cast<int>(n));
          break;
        }
        run.captured.insert(run.captured.end(), chunk, chunk + n);
      }
      const timespec ms{0, 2'000'000};
      nanosleep(&ms, nullptr);
    }
    EXPECT_EQ(played, sound.size());
  }
  const std::vector<CardRun> runs = ParseLogFile(Alsa().LogOf(card.name));
  const CardRun* capture = LongestRun(runs, true);
  const CardRun* playback = LongestRun(runs, false);
  EXPECT_TRUE(capture && playback);
  if (!capture || !playback) return run;
  run.captureStartNs = capture->startNs;
  run.playbackStartNs = playback->startNs;
  run.frameNs = 1e9 / kRate * (1 + card.ppm / 1e6);
  return run;
}

// Where in the played sound capture frame m falls: a frame of the
// playback, not necessarily whole.
double PlayedFrameOf(const LoopRun& run, const CardSetting& card, std::size_t m) {
  const double atNs = run.captureStartNs + m * run.frameNs - card.loopMs * 1e6;
  return (atNs - run.playbackStartNs) / run.frameNs;
}

class LoopDelay : public ::testing::TestWithParam<std::string> {};

TEST_P(LoopDelay, CaptureHoldsThePlaybackTheDelayEarlierOnTheCardsClock) {
  const CardSetting& card = Card(GetParam());
  constexpr std::size_t kPlayed = 4000;  // half a second
  const std::size_t frames = static_cast<std::size_t>((0.05 + card.loopMs / 1000 + 0.7) * kRate);
  const LoopRun run = RunLoop(card, kPlayed, frames);
  ASSERT_GE(run.captured.size(), frames);

  // The sound between frames is the tone's own (a sinc between the played
  // samples); near the sound's two ends the window reaches past them.
  std::size_t heard = 0, silent = 0;
  double worst = 0;
  for (std::size_t m = 0; m < frames; ++m) {
    const double x = PlayedFrameOf(run, card, m);
    if (x < -16 || x > kPlayed + 16) {
      ASSERT_EQ(run.captured[m], 0) << "frame " << m << " of the capture, " << x << " played";
      ++silent;
    } else if (x > 16 && x < kPlayed - 16) {
      worst = std::max(worst, std::abs(run.captured[m] - Tone(x)));
      ++heard;
    }
  }
  EXPECT_LT(worst, 2.0) << "of a tone of 10000: rounding alone";
  EXPECT_GT(heard, kPlayed - 100);
  EXPECT_GT(silent, static_cast<std::size_t>((card.loopMs / 1000 + 0.04) * kRate));
}

INSTANTIATE_TEST_SUITE_P(TestCard, LoopDelay,
                         ::testing::Values("loop20_zero_period", "loop120_plus500_frame",
                                           "loop480_minus500_period"));

TEST(TestCardLoop, GainScalesTheSoundAndTheNoiseIsWhiteAtItsLevel) {
  const CardSetting& card = Card("loop50_quarter_noisy");
  constexpr std::size_t kPlayed = 4000;
  const LoopRun run = RunLoop(card, kPlayed, 6400);
  ASSERT_GE(run.captured.size(), 6400u);
  double cross = 0, power = 0;
  std::vector<double> sound;  // frames inside the played sound
  std::vector<double> quiet;  // frames with nothing played
  for (std::size_t m = 0; m < run.captured.size(); ++m) {
    const double x = PlayedFrameOf(run, card, m);
    if (x > 16 && x < kPlayed - 16) {
      cross += run.captured[m] * Tone(x);
      power += Tone(x) * Tone(x);
      sound.push_back(run.captured[m] - card.loopGain * Tone(x));
    } else if (x < -16 || x > kPlayed + 16) {
      quiet.push_back(run.captured[m]);
    }
  }
  EXPECT_NEAR(cross / power, card.loopGain, 0.005);
  const auto rms = [](const std::vector<double>& v) {
    double sum = 0;
    for (double d : v) sum += d * d;
    return std::sqrt(sum / v.size());
  };
  const double level = card.loopNoise * 32767;
  ASSERT_GT(sound.size(), 3000u);
  ASSERT_GT(quiet.size(), 1000u);
  EXPECT_NEAR(rms(sound), level, level * 0.1);
  EXPECT_NEAR(rms(quiet), level, level * 0.1);
  // White: neighbouring samples do not follow each other.
  double lag1 = 0;
  for (std::size_t i = 1; i < quiet.size(); ++i) lag1 += quiet[i] * quiet[i - 1];
  EXPECT_LT(std::abs(lag1 / (quiet.size() * level * level)), 0.1);
}

TEST(TestCardLoop, AtGainZeroNothingComesBack) {
  const LoopRun run = RunLoop(Card("loop50_silent"), 4000, 6400);
  ASSERT_GE(run.captured.size(), 6400u);
  for (std::size_t m = 0; m < run.captured.size(); ++m)
    ASSERT_EQ(run.captured[m], 0) << "frame " << m;
}

}  // namespace
}  // namespace testcard
