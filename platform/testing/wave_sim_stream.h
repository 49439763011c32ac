// SimulatedStream: one open device of the simulated sound card
// (platform/testing/wave_sim.h), as a WaveStream: each call goes to the
// card's core under the core's lock, naming this open; once the device is
// closed, the stream answers MMSYSERR_INVALHANDLE.
//
// THREAD SAFETY: any thread; the core serialises the calls.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/sound/wave_stream.h"
#include "platform/testing/wave_sim.h"

class SimCardCore;

class SimulatedStream final : public WaveStream {
 public:
  SimulatedStream(std::shared_ptr<SimCardCore> core, SimDirection direction, std::uint64_t serial);
  // Still open: reset and closed, without notices.
  ~SimulatedStream() override;
  SimulatedStream(const SimulatedStream&) = delete;
  SimulatedStream& operator=(const SimulatedStream&) = delete;

  MMRESULT Prepare(WAVEHDR* header, UINT size) override;
  MMRESULT Unprepare(WAVEHDR* header, UINT size) override;
  MMRESULT Queue(WAVEHDR* header, UINT size) override;
  MMRESULT Start() override;  // input only
  MMRESULT Reset() override;
  MMRESULT Close() override;
  WaveDeviceStats Stats() const override;  // backend "sim", source "simulated"
  // The card's own clock: the frame it has reached since the open (the
  // ramp's sample number), at the installed clock's present moment; none
  // before the input's start or the output's first write.
  bool Position(WavePosition* position) const override;

 private:
  std::shared_ptr<SimCardCore> m_core;
  SimDirection m_direction;
  std::uint64_t m_serial;
};
