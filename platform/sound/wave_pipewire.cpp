#include "platform/sound/wave_pipewire.h"

#include <optional>
#include <utility>

#include "platform/kernel/bounded_call.h"
#include "platform/sound/pipewire_server.h"
#include "platform/sound/pipewire_stream.h"
#include "platform/sound/sound_server_info.h"

namespace {

struct Found {
  bool answered = false;
  std::optional<PipeWireDevice> device;
  std::string version;
};

// The device of that direction and node, as the server says now; on a
// thread of its own, given up after a second.
Found Look(WaveDirection direction, const std::string& node) {
  auto found = CallWithin(kSoundStackAnswer, [direction, node] {
    Found f;
    const std::optional<PipeWireServerInfo> server =
        QueryPipeWireServer(PipeWireWaveBackend::kGivenUp);
    if (!server) return f;
    f.answered = true;
    f.device = FindPipeWireDevice(*server, direction, node);
    f.version = server->version;
    return f;
  });
  return found.value_or(Found{});
}

}  // namespace

PipeWireWaveBackend::PipeWireWaveBackend() : PipeWireWaveBackend(Options{}) {}
PipeWireWaveBackend::PipeWireWaveBackend(Options options) : m_options(std::move(options)) {}
PipeWireWaveBackend::~PipeWireWaveBackend() = default;

void PipeWireWaveBackend::SetObserver(WaveObserver* observer) { m_observer->store(observer); }

const std::string& PipeWireWaveBackend::Node(WaveDirection direction) const {
  return direction == WaveDirection::kIn ? m_options.captureNode : m_options.playbackNode;
}

UINT PipeWireWaveBackend::GetNumDevs(WaveDirection direction) {
  return Look(direction, Node(direction)).device ? 1 : 0;
}

MMRESULT PipeWireWaveBackend::GetDevCaps(WaveDirection direction, UINT deviceId,
                                         WaveDeviceCaps* caps) {
  if (deviceId != 0) return MMSYSERR_BADDEVICEID;
  const Found found = Look(direction, Node(direction));
  if (!found.answered) return MMSYSERR_NODRIVER;
  if (!found.device) return MMSYSERR_BADDEVICEID;
  WaveDeviceCaps c;
  c.name = found.device->description;
  c.version = ParseVersion(found.version);
  c.channels = 2;
  *caps = c;
  return MMSYSERR_NOERROR;
}

MMRESULT PipeWireWaveBackend::Open(WaveDirection direction, UINT deviceId,
                                   const WAVEFORMATEX& format, const WaveMessageTarget& target,
                                   std::unique_ptr<WaveStream>* stream) {
  if (deviceId != 0) return MMSYSERR_BADDEVICEID;
  PipeWireStream::Setup setup;
  setup.direction = direction;
  setup.format = format;
  setup.target = target;
  setup.node = Node(direction);
  setup.observer = m_observer;
  // A stream opened too late is closed on the opening thread, when its
  // result is dropped.
  auto opened = CallWithin(kSoundStackAnswer, [setup]() mutable {
    std::pair<MMRESULT, std::unique_ptr<PipeWireStream>> r{MMSYSERR_NODRIVER, nullptr};
    const std::optional<PipeWireServerInfo> server =
        QueryPipeWireServer(PipeWireWaveBackend::kGivenUp);
    if (!server) return r;
    const std::optional<PipeWireDevice> device =
        FindPipeWireDevice(*server, setup.direction, setup.node);
    if (!device) {
      r.first = MMSYSERR_BADDEVICEID;
      return r;
    }
    // The default device is the session manager's to link; a named one is
    // linked by name, a sink's monitor as such.
    setup.monitor = !setup.node.empty() && device->monitor;
    setup.source = "pipewire: " + device->name;
    r.first = PipeWireStream::Open(setup, PipeWireWaveBackend::kGivenUp, &r.second);
    return r;
  });
  if (!opened) return MMSYSERR_NODRIVER;  // no answer in time
  if (opened->first != MMSYSERR_NOERROR) return opened->first;
  *stream = std::move(opened->second);
  return MMSYSERR_NOERROR;
}
