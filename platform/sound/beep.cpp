#include "platform/sound/beep.h"

#include <alsa/asoundlib.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/kernel/bounded_call.h"
#include "platform/kernel/kernel.h"
#include "platform/sound/alsa_errors.h"
#include "platform/sound/beep_alsa.h"

namespace {

constexpr unsigned kRate = 48000;
constexpr double kLevel = 0.3 * 32767;
constexpr unsigned kFadeFrames = kRate / 200;  // 5 ms in and out, against clicks
// How much longer than the tone the caller waits for it.
constexpr auto kToneGrace = std::chrono::milliseconds(500);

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

// Plays the tone to its end; false when the device failed on the way.
bool Play(snd_pcm_t* pcm, const std::vector<std::int16_t>& samples) {
  if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1,
                         50000) < 0) {
    return false;
  }
  std::size_t done = 0;
  while (done < samples.size()) {
    const snd_pcm_sframes_t n = snd_pcm_writei(pcm, samples.data() + done, samples.size() - done);
    if (n >= 0) {
      done += static_cast<std::size_t>(n);
    } else if (snd_pcm_recover(pcm, static_cast<int>(n), 1) < 0) {
      return false;
    }
  }
  return snd_pcm_drain(pcm) == 0;
}

AlsaBeep& RealBeep() {
  static AlsaBeep beep;
  return beep;
}

}  // namespace

BOOL AlsaBeep::Beep(DWORD frequencyHz, DWORD durationMs) {
  if (frequencyHz < 37 || frequencyHz > 32767) return FALSE;
  SilenceAlsaErrorMessages();
  const auto start = std::chrono::steady_clock::now();
  // The tone plays on a thread of its own: a sound server that stops
  // answering holds the open, the write and the drain, and the caller waits
  // no longer than the tone and a little more; the tone then ends on its
  // own.
  const std::optional<bool> sounded = CallWithin(
      std::chrono::milliseconds(durationMs) + kToneGrace,
      [device = m_device, frequencyHz, durationMs] {
        snd_pcm_t* pcm = nullptr;
        // The open must not wait for a device another program holds:
        // a busy device sounds like none, the same time in silence.
        // The tone itself is written in blocking mode.
        if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0 ||
            snd_pcm_nonblock(pcm, 0) < 0) {
          if (pcm) snd_pcm_close(pcm);
          return false;
        }
        Play(pcm, Tone(frequencyHz, durationMs));
        snd_pcm_close(pcm);
        return true;
      });
  if (sounded && !*sounded) {
    ::Sleep(durationMs);  // no device: the same time in silence
    return TRUE;
  }
  // Never shorter than asked, whatever the device made of it.
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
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
