#include "platform/sound/wave_pulse.h"

#include <utility>

#include "platform/kernel/bounded_call.h"
#include "platform/sound/pulse_server.h"
#include "platform/sound/pulse_stream.h"
#include "platform/sound/sound_server_info.h"

namespace {

// How long a call given up by its caller waits on for the server.
constexpr std::chrono::milliseconds kGivenUpWait{10000};

// The named (or default) device of a direction and the server's version,
// when the server answers in time and has it.
struct Found {
  bool answered = false;
  std::optional<PulseDevice> device;
  MMVERSION version = 0;
};

std::optional<Found> Look(WaveDirection direction, const std::string& name) {
  return CallWithin(kSoundStackAnswer, [direction, name] {
    Found f;
    if (const std::optional<PulseServerInfo> server = QueryPulseServer(kGivenUpWait)) {
      f.answered = true;
      f.device = FindPulseDevice(*server, direction, name);
      f.version = ServerVersion(server->serverName, server->serverVersion);
    }
    return f;
  });
}

}  // namespace

PulseWaveBackend::PulseWaveBackend() : PulseWaveBackend(Options{}) {}
PulseWaveBackend::PulseWaveBackend(Options options) : m_options(std::move(options)) {}

void PulseWaveBackend::SetObserver(WaveObserver* observer) { m_observer->store(observer); }

const std::string& PulseWaveBackend::DeviceName(WaveDirection direction) const {
  return direction == WaveDirection::kIn ? m_options.captureDevice : m_options.playbackDevice;
}

UINT PulseWaveBackend::GetNumDevs(WaveDirection direction) {
  const std::optional<Found> found = Look(direction, DeviceName(direction));
  return found && found->device ? 1 : 0;
}

MMRESULT PulseWaveBackend::GetDevCaps(WaveDirection direction, UINT id, WaveDeviceCaps* caps) {
  if (id != 0) return MMSYSERR_BADDEVICEID;
  const std::optional<Found> found = Look(direction, DeviceName(direction));
  if (!found) return MMSYSERR_NODRIVER;  // no answer in time
  if (!found->device) return MMSYSERR_BADDEVICEID;
  *caps = WaveDeviceCaps{};
  caps->name = found->device->description;
  caps->version = found->version;
  caps->channels = 2;
  return MMSYSERR_NOERROR;
}

MMRESULT PulseWaveBackend::Open(WaveDirection direction, UINT id, const WAVEFORMATEX& format,
                                const WaveMessageTarget& target,
                                std::unique_ptr<WaveStream>* stream) {
  if (id != 0) return MMSYSERR_BADDEVICEID;
  PulseStream::Setup setup;
  setup.direction = direction;
  setup.device = DeviceName(direction);
  setup.format = format;
  setup.target = target;
  setup.observer = m_observer;
  // A stream opened too late is closed on the opening thread, when its
  // result is dropped.
  auto opened = CallWithin(kSoundStackAnswer, [setup] {
    std::unique_ptr<PulseStream> s;
    const MMRESULT r = PulseStream::Open(setup, kGivenUpWait, &s);
    return std::make_pair(r, std::move(s));
  });
  if (!opened) return MMSYSERR_NODRIVER;  // no answer in time
  if (opened->first != MMSYSERR_NOERROR) return opened->first;
  *stream = std::move(opened->second);
  return MMSYSERR_NOERROR;
}
