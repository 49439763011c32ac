/*
 * Counts, describes and opens the ALSA device of each direction, running every call that may hang
 * through CallWithin. What those calls need is captured by value, because one that is given up may
 * still be running after its caller has returned. A successful Open leaves a weak reference to the
 * stream's presence token, and GetNumDevs looks at that before it probes.
 */
#include "platform/sound/wave_alsa.h"

#include "platform/kernel/bounded_call.h"
#include "platform/sound/alsa_errors.h"
#include "platform/sound/alsa_stream.h"
#include "platform/sound/wave_device_identity.h"

AlsaWaveBackend::AlsaWaveBackend() : AlsaWaveBackend(Options{}) {}
AlsaWaveBackend::AlsaWaveBackend(Options options) : m_options(std::move(options)) {
  SilenceAlsaErrorMessages();
}

void AlsaWaveBackend::SetObserver(WaveObserver* observer) { m_observer->store(observer); }

const std::string& AlsaWaveBackend::PcmName(WaveDirection direction) const {
  return direction == WaveDirection::kIn ? m_options.captureDevice : m_options.playbackDevice;
}

UINT AlsaWaveBackend::GetNumDevs(WaveDirection direction) {
  {
    // The lock covers only this look at the token, so a slow probe does not hold up other callers.
    std::lock_guard lock(m_mutex);
    if (!m_presence[DirectionIndex(direction)].expired()) return 1;
  }
  const bool input = direction == WaveDirection::kIn;
  return CallWithin(
             kSoundStackAnswer,
             [name = PcmName(direction), input, alsa = m_options.alsa,
              busy = m_options.busyIsPresent] {
               return AlsaStream::Exists(name, input, alsa, busy);
             }).value_or(false)
             ? 1
             : 0;
}

MMRESULT AlsaWaveBackend::GetDevCaps(WaveDirection direction, UINT id, WaveDeviceCaps* caps) {
  if (id != 0 || GetNumDevs(direction) == 0) return MMSYSERR_BADDEVICEID;
  const std::optional<WaveDeviceIdentity> found =
      CallWithin(kSoundStackAnswer, [name = PcmName(direction), direction] {
        return IdentifyAlsaDevice(name, direction == WaveDirection::kIn);
      });
  if (!found) return MMSYSERR_NODRIVER;  // no answer in time
  *caps = WaveDeviceCaps{};
  caps->name = found->name;
  caps->version = found->version;
  caps->channels = 2;
  return MMSYSERR_NOERROR;
}

MMRESULT AlsaWaveBackend::Open(WaveDirection direction, UINT id, const WAVEFORMATEX& format,
                               const WaveMessageTarget& target,
                               std::unique_ptr<WaveStream>* stream) {
  if (id != 0) return MMSYSERR_BADDEVICEID;
  AlsaStream::Setup setup;
  setup.pcmName = PcmName(direction);
  setup.format = format;
  setup.target = target;
  setup.observer = m_observer;
  // Only the token's lifetime matters, not its value: the backend keeps it weakly, so it expires
  // once the stream and the setup copies have let go.
  const auto presence = std::make_shared<int>(0);
  setup.presence = presence;
  setup.alsa = m_options.alsa;
  // A stream opened too late is closed on the opening thread, when its
  // result is dropped.
  auto opened = CallWithin(kSoundStackAnswer, [setup] {
    std::unique_ptr<AlsaStream> s;
    const MMRESULT r = AlsaStream::Open(setup, &s);
    return std::make_pair(r, std::move(s));
  });
  if (!opened) return MMSYSERR_NODRIVER;  // no answer in time
  if (opened->first != MMSYSERR_NOERROR) return opened->first;
  {
    std::lock_guard lock(m_mutex);
    // Stored only after success, so a refused second open leaves the token of the stream already
    // open in place.
    m_presence[DirectionIndex(direction)] = presence;
  }
  *stream = std::move(opened->second);
  return MMSYSERR_NOERROR;
}
