// SimulatedSoundCard: a sound card that lives on the installed clock
// (platform/kernel/clock.h), for tests and for the platform layer's own checks.
//
// It keeps the whole contract of platform/sound/wave_backend.h. Each direction has
// one device, opened as a SimulatedStream (platform/testing/wave_sim_stream.h)
// over the card's core (platform/testing/wave_sim_core.h), whose position
// advances with the card's own clock: an input
// buffer is full, and an output buffer played, when that clock has moved
// past the buffer's end. The card's clock runs at the nominal rate of the
// open format, changed by `driftPpm`, and can stand still (a stall) or leap
// forward (a jump). Each return is quantised to the 1 ms clock and may be
// delayed by jitter, never out of order. On a VirtualClock a 20-second
// measurement therefore runs in milliseconds, in a repeatable order.
//
// Input records a ramp: 16-bit sample n of the stream (since the open) has
// the value n modulo 2^16 (an 8-bit sample, n modulo 2^8), in every channel.
// While no buffer is queued after the start, the input stream runs on and
// its sound is lost; an output buffer written after the stream ran dry
// starts playing at once (an underrun, counted).
//
// Scripting: device lists (counts, names, versions), missing and busy
// devices, any call failing with a chosen result, short and null returns,
// and a device that fails in the middle of a run. Configure before the
// device is opened; the faults may also be armed while it runs.
//
// A scripted failure of a call (FailCall) is met where the call reaches
// the card: the wave calls check their arguments and handles first.
//
// THREAD SAFETY: every member may be called from any thread. One lock
// serialises the calls, its streams' calls and the clock's callbacks; the
// card never calls into the clock with it held. Return messages are posted
// with the lock held, so they reach the thread in the order the card
// returned the buffers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound/wave_backend.h"
#include "platform/sound/wave_observer.h"

using SimDirection = WaveDirection;

// The card's clock for one direction. Times are milliseconds from the open.
struct SimClockEvent {
  enum class Kind {
    kStall,  // the card's clock stands still for `ms`
    kJump,   // the card's clock leaps `ms` ahead: what falls due in between returns at once
  };
  Kind kind = Kind::kStall;
  DWORD atMs = 0;
  DWORD ms = 0;
};

struct SimCardTiming {
  // How fast the card's clock runs against the system clock, in parts per
  // million: +1000 makes a 20 ms buffer return after 19.98 ms. For a card
  // that takes `actualMs` per nominal period `nominalMs`, see DriftFor().
  double driftPpm = 0.0;
  // Each return comes up to this many milliseconds late (uniformly, from
  // `seed`), never before the one returned before it.
  DWORD jitterMs = 0;
  std::uint32_t seed = 1;
  std::vector<SimClockEvent> events;

  static double DriftFor(double nominalMs, double actualMs) {
    return (nominalMs / actualMs - 1.0) * 1e6;
  }
};

// What the capability call reports for one device.
struct SimDeviceInfo {
  std::string name;            // cut to 31 characters at a character boundary
  MMVERSION version = 0x0100;  // major in bits 8-15, minor in 0-7
  WORD mid = 0;
  WORD pid = 0;
  WORD channels = 1;
};

// Calls that a script can make fail, each named after its wave call (kInAddBuffer:
// waveInAddBuffer, met in the stream's Queue).
enum class WaveCall {
  kInGetDevCaps,
  kInOpen,
  kInPrepareHeader,
  kInUnprepareHeader,
  kInAddBuffer,
  kInStart,
  kInReset,
  kInClose,
  kOutGetDevCaps,
  kOutOpen,
  kOutPrepareHeader,
  kOutUnprepareHeader,
  kOutWrite,
  kOutReset,
  kOutClose,
  kCount
};

// A buffer as the card saw it: when it was added or written, or returned.
struct SimBufferRecord {
  DWORD atMs = 0;
  const WAVEHDR* header = nullptr;
  DWORD bytes = 0;       // length added/written; bytes recorded or played on return
  bool byReset = false;  // returned by a reset
};

class SimCardCore;

class SimulatedSoundCard final : public WaveBackend {
 public:
  // One input and one output device, named "Simulated input" and
  // "Simulated output", version 1.0, nominal timing.
  SimulatedSoundCard();
  ~SimulatedSoundCard() override;
  SimulatedSoundCard(const SimulatedSoundCard&) = delete;
  SimulatedSoundCard& operator=(const SimulatedSoundCard&) = delete;

  // --- Configuration -------------------------------------------------------
  // The devices of a direction; device 0 is the default one. An empty list
  // is a machine without such a device: the count is 0 and opens fail with
  // MMSYSERR_BADDEVICEID.
  void SetDevices(SimDirection dir, std::vector<SimDeviceInfo> devices);
  // Timing of the next open of that direction.
  void SetTiming(SimDirection dir, SimCardTiming timing);
  // Another program holds the device: opens give MMSYSERR_ALLOCATED.
  void SetBusy(SimDirection dir, bool busy);
  // Lets `skip` calls pass, then makes the next `times` calls (0: every one
  // from then on) fail with `result`, doing nothing else. Replaces an earlier
  // script for that call.
  void FailCall(WaveCall call, MMRESULT result, unsigned skip = 0, unsigned times = 1);
  void ClearFaults();
  // The next `count` input buffers that fill come back with only
  // `bytesRecorded` bytes recorded (and written); the rest of the data
  // block is left as it was.
  void ShortenInput(unsigned count, DWORD bytesRecorded);
  // The next `count` returns of that direction are announced with a null
  // buffer address. With `replace` the buffer's own message is not posted
  // (the buffer is lost to its owner, though flagged done); otherwise the
  // null message comes just before it.
  void InjectNullReturns(SimDirection dir, unsigned count, bool replace);
  // The open device of that direction fails now: it returns no more
  // buffers; adds, writes and starts give MMSYSERR_NODRIVER; a reset still
  // returns every buffer at once, and the close then succeeds. The device
  // posts its failure notice (MM_WIM_FAILED, MM_WOM_FAILED) once.
  void FailDevice(SimDirection dir);
  void SetObserver(WaveObserver* observer);

  // --- Observation ---------------------------------------------------------
  bool IsOpen(SimDirection dir) const;
  unsigned Opens(SimDirection dir) const;                          // opens the card granted
  unsigned Calls(WaveCall call) const;                             // calls that reached the card
  unsigned BuffersWithDevice(SimDirection dir) const;              // of the open device
  std::vector<SimBufferRecord> Submitted(SimDirection dir) const;  // every add/write
  std::vector<SimBufferRecord> Returned(SimDirection dir) const;   // every return posted
  std::vector<BYTE> PlayedSound() const;  // the bytes of every output buffer played, in order
  unsigned Underruns() const;             // output ran dry between two writes
  unsigned Overruns() const;              // input ran on with no buffer queued

  // --- WaveBackend ---------------------------------------------------------
  UINT GetNumDevs(WaveDirection direction) override;
  MMRESULT GetDevCaps(WaveDirection direction, UINT deviceId, WaveDeviceCaps* caps) override;
  MMRESULT Open(WaveDirection direction, UINT deviceId, const WAVEFORMATEX& format,
                const WaveMessageTarget& target, std::unique_ptr<WaveStream>* stream) override;

 private:
  std::shared_ptr<SimCardCore> m_core;  // shared with its streams and the clock's pending callbacks
};
