/*
 * The test's and the wave calls' way into one simulated card, whose state lives in a shared
 * SimCardCore. Tests script devices, timing and faults there and read back what the streams did;
 * the setters and getters here mostly hold the core's mutex for a single access. Opening goes
 * through the core first, and the stream then made shares the core, so it can outlive this object.
 */
#include "platform/testing/wave_sim.h"

#include "platform/testing/wave_sim_core.h"
#include "platform/testing/wave_sim_stream.h"

SimulatedSoundCard::SimulatedSoundCard() : m_core(std::make_shared<SimCardCore>()) {
  // Slot 0 is input and slot 1 output, as DirectionIndex gives them. No lock is needed while
  // nothing else can reach the core.
  m_core->devices[0] = {SimDeviceInfo{"Simulated input"}};
  m_core->devices[1] = {SimDeviceInfo{"Simulated output"}};
}

// Callbacks still pending on the clock hold only a weak reference: once the
// core is gone they do nothing.
SimulatedSoundCard::~SimulatedSoundCard() = default;

// Replaces the direction's whole list; with an empty one GetNumDevs reports 0.
void SimulatedSoundCard::SetDevices(SimDirection dir, std::vector<SimDeviceInfo> devices) {
  std::lock_guard lock(m_core->mutex);
  m_core->devices[DirectionIndex(dir)] = std::move(devices);
}

void SimulatedSoundCard::SetTiming(SimDirection dir, SimCardTiming timing) {
  std::lock_guard lock(m_core->mutex);
  m_core->timing[DirectionIndex(dir)] = std::move(timing);
}

void SimulatedSoundCard::SetBusy(SimDirection dir, bool busy) {
  std::lock_guard lock(m_core->mutex);
  m_core->busy[DirectionIndex(dir)] = busy;
}

void SimulatedSoundCard::FailCall(WaveCall call, MMRESULT result, unsigned skip, unsigned times) {
  std::lock_guard lock(m_core->mutex);
  // One fault is held per kind of call, so a second FailCall for the same kind replaces the first,
  // with its skip and times.
  m_core->faults[static_cast<std::size_t>(call)] = sim_card::Fault{result, skip, times, true};
}

// Also ends pending short inputs and null returns; busy flags, timing and device lists stay as
// set.
void SimulatedSoundCard::ClearFaults() {
  std::lock_guard lock(m_core->mutex);
  m_core->faults = {};
  m_core->shortCount = 0;
  m_core->nullCount = {};
}

void SimulatedSoundCard::ShortenInput(unsigned count, DWORD bytesRecorded) {
  std::lock_guard lock(m_core->mutex);
  m_core->shortCount = count;
  m_core->shortBytes = bytesRecorded;
}

void SimulatedSoundCard::InjectNullReturns(SimDirection dir, unsigned count, bool replace) {
  std::lock_guard lock(m_core->mutex);
  // Set, not added to: a second call for the direction replaces what was left of the first.
  m_core->nullCount[DirectionIndex(dir)] = count;
  m_core->nullReplace[DirectionIndex(dir)] = replace;
}

void SimulatedSoundCard::FailDevice(SimDirection dir) { m_core->FailDevice(dir); }

void SimulatedSoundCard::SetObserver(WaveObserver* observer) {
  std::lock_guard lock(m_core->mutex);
  m_core->observer = observer;
}

bool SimulatedSoundCard::IsOpen(SimDirection dir) const {
  std::lock_guard lock(m_core->mutex);
  return m_core->open[DirectionIndex(dir)] != nullptr;
}

unsigned SimulatedSoundCard::Opens(SimDirection dir) const {
  std::lock_guard lock(m_core->mutex);
  return m_core->opens[DirectionIndex(dir)];
}

unsigned SimulatedSoundCard::Calls(WaveCall call) const {
  std::lock_guard lock(m_core->mutex);
  return m_core->calls[static_cast<std::size_t>(call)];
}

unsigned SimulatedSoundCard::BuffersWithDevice(SimDirection dir) const {
  std::lock_guard lock(m_core->mutex);
  // The bare pointer is good only under the lock, so the queue is counted before it is released.
  // No open device counts as 0.
  const sim_card::Device* d = m_core->open[DirectionIndex(dir)].get();
  return d ? static_cast<unsigned>(d->queue.size()) : 0;
}

// The records are copied under the lock, so the test can go through them while the card keeps
// running.
std::vector<SimBufferRecord> SimulatedSoundCard::Submitted(SimDirection dir) const {
  std::lock_guard lock(m_core->mutex);
  return m_core->submitted[DirectionIndex(dir)];
}

std::vector<SimBufferRecord> SimulatedSoundCard::Returned(SimDirection dir) const {
  std::lock_guard lock(m_core->mutex);
  return m_core->returned[DirectionIndex(dir)];
}

std::vector<BYTE> SimulatedSoundCard::PlayedSound() const {
  std::lock_guard lock(m_core->mutex);
  return m_core->played;
}

unsigned SimulatedSoundCard::Underruns() const {
  std::lock_guard lock(m_core->mutex);
  return m_core->underruns;
}

unsigned SimulatedSoundCard::Overruns() const {
  std::lock_guard lock(m_core->mutex);
  return m_core->overruns;
}

UINT SimulatedSoundCard::GetNumDevs(WaveDirection dir) {
  std::lock_guard lock(m_core->mutex);
  return static_cast<UINT>(m_core->devices[DirectionIndex(dir)].size());
}

MMRESULT SimulatedSoundCard::GetDevCaps(WaveDirection dir, UINT id, WaveDeviceCaps* caps) {
  return m_core->GetDevCaps(dir, id, caps);
}

MMRESULT SimulatedSoundCard::Open(WaveDirection dir, UINT id, const WAVEFORMATEX& format,
                                  const WaveMessageTarget& target,
                                  std::unique_ptr<WaveStream>* stream) {
  // The core's serial, together with the direction, is what the new stream is given to refer to
  // its open device. On failure the caller's stream pointer is left untouched.
  std::uint64_t serial = 0;
  if (const MMRESULT r = m_core->Open(dir, id, format, target, &serial); r != MMSYSERR_NOERROR)
    return r;
  *stream = std::make_unique<SimulatedStream>(m_core, dir, serial);
  return MMSYSERR_NOERROR;
}
