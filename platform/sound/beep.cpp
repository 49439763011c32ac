#include "platform/sound/beep.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "platform/kernel/bounded_call.h"
#include "platform/kernel/kernel.h"
#include "platform/sound/alsa_errors.h"
#include "platform/sound/beep_alsa.h"

namespace {

constexpr unsigned kRate = 48000;
constexpr double kLevel = 0.3 * 32767;
constexpr unsigned kFadeFrames = kRate / 200;  // 5 ms in and out, against clicks
// How much longer than the tone the caller waits for it, and how much of
// that the tone may sound late: the rest is the close's.
constexpr auto kToneGrace = std::chrono::milliseconds(500);
constexpr auto kToneLate = std::chrono::milliseconds(250);

// The tone, faded in and out.
std::vector<std::int16_t> Tone(DWORD frequencyHz, DWORD durationMs) {
  const std::size_t frames = static_cast<std::size_t>(durationMs) * kRate / 1000;
  std::vector<std::int16_t> samples(frames);
  const double step = 2 * std::numbers::pi * frequencyHz / kRate;
  const std::size_t fade = std::min<std::size_t>(kFadeFrames, frames / 2);
  for (std::size_t i = 0; i < frames; ++i) {
    double gain = 1.0;
    if (i < fade) gain = static_cast<double>(i) / fade;
    if (frames - i <= fade) gain = static_cast<double>(frames - i - 1) / fade;
    samples[i] = static_cast<std::int16_t>(std::lround(kLevel * gain * std::sin(step * i)));
  }
  return samples;
}

using Steady = std::chrono::steady_clock;

// Plays the tone until it has sounded or `until` has come, whichever is
// first; false when the device failed on the way. Writes without blocking
// and waits for room at most until then, waits for the written sound to
// play out no longer, and drops what is left: the thread comes back in
// time wherever the server answers.
bool Play(snd_pcm_t* pcm, const std::vector<std::int16_t>& samples, Steady::time_point until) {
  if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1,
                         50000) < 0) {
    return false;
  }
  const auto msLeft = [until] {
    return static_cast<int>(
        std::chrono::ceil<std::chrono::milliseconds>(until - Steady::now()).count());
  };
  std::size_t done = 0;
  while (done < samples.size() && msLeft() > 0) {
    const snd_pcm_sframes_t n = snd_pcm_writei(pcm, samples.data() + done, samples.size() - done);
    if (n >= 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == -EAGAIN) {
      snd_pcm_wait(pcm, msLeft());
    } else if (snd_pcm_recover(pcm, static_cast<int>(n), 1) < 0) {
      return false;
    }
  }
  // A tone shorter than the ring has not started on its own. The sound
  // written plays out (as far as the device says it has to go), within the
  // time left.
  if (snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED && done > 0) snd_pcm_start(pcm);
  snd_pcm_sframes_t delay = 0;
  if (done > 0 && snd_pcm_delay(pcm, &delay) == 0 && delay > 0) {
    const auto playsOut = Steady::now() + std::chrono::microseconds(delay * 1'000'000LL / kRate);
    std::this_thread::sleep_until(std::min(playsOut, until));
  }
  snd_pcm_drop(pcm);
  return true;
}

AlsaBeep& RealBeep() {
  static AlsaBeep beep;
  return beep;
}

}  // namespace

BOOL AlsaBeep::Beep(DWORD frequencyHz, DWORD durationMs) {
  if (frequencyHz < 37 || frequencyHz > 32767) return FALSE;
  SilenceAlsaErrorMessages();
  const auto start = Steady::now();
  const auto length = std::chrono::milliseconds(durationMs);
  // The tone plays on a thread of its own: a sound server that stops
  // answering holds the open, the writes and the close, and the caller
  // waits no longer than the tone and a little more; the tone then ends on
  // its own. A server that answers but plays the tone late (a sink that
  // rendered silence ahead of it) has the tone cut off at `until`, so that
  // the call comes back in time: a call still out would make the sound
  // stack count as not answering, and the measurement's next open would be
  // given up at once (platform/kernel/bounded_call.h).
  const std::optional<bool> sounded = CallWithin(
      length + kToneGrace,
      [device = m_device, frequencyHz, durationMs, until = start + length + kToneLate] {
        snd_pcm_t* pcm = nullptr;
        // The open must not wait for a device another program holds:
        // a busy device sounds like none, the same time in silence.
        if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
          return false;
        Play(pcm, Tone(frequencyHz, durationMs), until);
        snd_pcm_close(pcm);
        return true;
      });
  if (sounded && !*sounded) {
    ::Sleep(durationMs);  // no device: the same time in silence
    return TRUE;
  }
  // Never shorter than asked, whatever the device made of it.
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start);
  if (took.count() < durationMs) ::Sleep(durationMs - static_cast<DWORD>(took.count()));
  return TRUE;
}

template <>
BeepBackend& InstalledDefault<BeepBackend>() {
  return RealBeep();
}

BOOL Beep(DWORD frequencyHz, DWORD durationMs) {
  return CurrentBeep().Beep(frequencyHz, durationMs);
}
