// SimCardCore: the simulated sound card's state, shared by the card
// (platform/testing/wave_sim.h, which describes what it simulates) and the
// streams it opens (platform/testing/wave_sim_stream.h). It holds the
// scripting, the records, and per direction the one open device: its queue
// and its clock. Its completions are clock callbacks.
//
// THREAD SAFETY: `mutex` guards every member; the functions below take it
// themselves, except those marked "lock held". The core never calls into
// the clock with it held; return messages are posted with it held, so they
// reach the thread in the order the card returned the buffers. Pending
// clock callbacks hold only a weak reference to the core.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/testing/wave_sim.h"

namespace sim_card {

struct Fault {
  MMRESULT result = MMSYSERR_NOERROR;
  unsigned skip = 0;
  unsigned times = 0;  // 0: every call
  bool armed = false;
};

// The card's clock for one open: maps time since the open (system ms) to
// the position of the card's stream (card ms) and back.
class CardClock {
 public:
  explicit CardClock(const SimCardTiming& timing);
  double PositionAt(double t) const;
  double TimeOf(double position) const;

 private:
  double m_rate;
  std::vector<SimClockEvent> m_events;
};

struct Entry {
  WAVEHDR* header = nullptr;
  bool placed = false;  // has a span in the stream
  double startPos = 0;
  double endPos = 0;
  DWORD jitter = 0;
  std::optional<std::int64_t> returnAt;  // ms since the open, once it is the head
};

// The open device of one direction.
struct Device {
  explicit Device(const SimCardTiming& t) : cardClock(t), timing(t), rng(t.seed) {}

  std::int64_t NowRel() const {
    return static_cast<std::int64_t>(static_cast<DWORD>(clock->NowMs() - originMs));
  }
  double PositionNow() const { return cardClock.PositionAt(static_cast<double>(NowRel())); }

  SimDirection dir = SimDirection::kIn;
  std::uint64_t serial = 0;  // which open this is
  WaveMessageTarget target;
  WAVEFORMATEX format;
  double bytesPerMs = 16;
  Clock* clock = nullptr;
  DWORD originMs = 0;
  CardClock cardClock;
  SimCardTiming timing;
  std::mt19937 rng;

  std::deque<Entry> queue;
  bool started = false;     // input: recording
  bool begun = false;       // sound has moved since the open: input started, output written
  bool failed = false;      // stopped working
  bool anyWritten = false;  // output: a buffer was played since the open or reset
  unsigned xruns = 0;       // this device's overruns or underruns since the open
  double streamEnd = 0;     // where the next buffer's span begins at the earliest
  std::int64_t lastReturn = std::numeric_limits<std::int64_t>::min();

  std::uint64_t token = 0;  // the one clock callback that is current
  bool armed = false;
  std::int64_t armedAt = 0;
};

// A clock callback to schedule once the lock is released.
struct Arm {
  Clock* clock;
  DWORD dueMs;
  SimDirection dir;
  std::uint64_t serial;
  std::uint64_t token;
};

}  // namespace sim_card

class SimCardCore : public std::enable_shared_from_this<SimCardCore> {
 public:
  // --- called by the card ---
  MMRESULT GetDevCaps(SimDirection dir, UINT id, WaveDeviceCaps* caps);
  MMRESULT Open(SimDirection dir, UINT id, const WAVEFORMATEX& format,
                const WaveMessageTarget& target, std::uint64_t* serial);
  void FailDevice(SimDirection dir);

  // --- called by a stream, naming its open by `serial`; a stream that is
  // no longer open gets MMSYSERR_INVALHANDLE ---
  MMRESULT Prepare(SimDirection dir, std::uint64_t serial, WAVEHDR* header, UINT size,
                   bool prepare);
  MMRESULT Queue(SimDirection dir, std::uint64_t serial, WAVEHDR* header, UINT size);
  MMRESULT Start(std::uint64_t serial);
  MMRESULT Reset(SimDirection dir, std::uint64_t serial);
  MMRESULT Close(SimDirection dir, std::uint64_t serial);
  WaveDeviceStats Stats(SimDirection dir, std::uint64_t serial) const;
  bool Position(SimDirection dir, std::uint64_t serial, WavePosition* position) const;
  // The stream goes without a close: what it holds comes back as by a
  // reset, and the device is closed without a notice.
  void Drop(SimDirection dir, std::uint64_t serial);

  // --- state, under `mutex` ---
  mutable std::mutex mutex;
  std::array<std::vector<SimDeviceInfo>, 2> devices;
  std::array<SimCardTiming, 2> timing;
  std::array<bool, 2> busy{};
  std::array<sim_card::Fault, static_cast<std::size_t>(WaveCall::kCount)> faults{};
  std::array<unsigned, static_cast<std::size_t>(WaveCall::kCount)> calls{};
  unsigned shortCount = 0;
  DWORD shortBytes = 0;
  std::array<unsigned, 2> nullCount{};
  std::array<bool, 2> nullReplace{};
  WaveObserver* observer = nullptr;

  std::array<std::unique_ptr<sim_card::Device>, 2> open;
  std::array<unsigned, 2> opens{};
  std::array<std::vector<SimBufferRecord>, 2> submitted;
  std::array<std::vector<SimBufferRecord>, 2> returned;
  std::vector<BYTE> played;
  unsigned underruns = 0;
  unsigned overruns = 0;
  std::uint64_t nextSerial = 1;

 private:
  // All with the lock held.
  std::optional<MMRESULT> Scripted(WaveCall call);
  sim_card::Device* Find(SimDirection dir, std::uint64_t serial) const;
  void Place(sim_card::Device& d, sim_card::Entry& e);
  std::int64_t ReturnAt(sim_card::Device& d, sim_card::Entry& e);
  void Record(const sim_card::Device& d, WAVEHDR* h, double pos, DWORD bytes);
  void Post(sim_card::Device& d, WAVEHDR* h, DWORD bytes, bool byReset);
  void Complete(sim_card::Device& d, sim_card::Entry& e);
  void ReturnAll(sim_card::Device& d);
  std::optional<sim_card::Arm> Rearm(sim_card::Device& d);

  // Without the lock.
  void Schedule(const std::optional<sim_card::Arm>& arm);
  void OnTimer(const sim_card::Arm& a);
};
