/*
 * Forwards stream calls to the shared core, adding the direction and serial that name this open.
 * The stream keeps no device state of its own, so the core alone decides whether the open still
 * exists.
 */
#include "platform/testing/wave_sim_stream.h"

#include "platform/testing/wave_sim_core.h"

SimulatedStream::SimulatedStream(std::shared_ptr<SimCardCore> core, SimDirection direction,
                                 std::uint64_t serial)
    : m_core(std::move(core)), m_direction(direction), m_serial(serial) {}

// Needed even after a failed Close, which leaves the device open and its direction occupied.
SimulatedStream::~SimulatedStream() { m_core->Drop(m_direction, m_serial); }

MMRESULT SimulatedStream::Prepare(WAVEHDR* header, UINT size) {
  return m_core->Prepare(m_direction, m_serial, header, size, true);
}

MMRESULT SimulatedStream::Unprepare(WAVEHDR* header, UINT size) {
  return m_core->Prepare(m_direction, m_serial, header, size, false);
}

MMRESULT SimulatedStream::Queue(WAVEHDR* header, UINT size) {
  return m_core->Queue(m_direction, m_serial, header, size);
}

MMRESULT SimulatedStream::Start() {
  // Refused before the core is reached, so it neither counts as a call nor uses up a scripted
  // fault.
  if (m_direction != SimDirection::kIn) return MMSYSERR_NOTSUPPORTED;
  return m_core->Start(m_serial);
}

MMRESULT SimulatedStream::Reset() { return m_core->Reset(m_direction, m_serial); }

MMRESULT SimulatedStream::Close() { return m_core->Close(m_direction, m_serial); }

WaveDeviceStats SimulatedStream::Stats() const { return m_core->Stats(m_direction, m_serial); }

bool SimulatedStream::Position(WavePosition* position) const {
  return m_core->Position(m_direction, m_serial, position);
}
