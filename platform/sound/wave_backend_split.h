// A backend of two: each direction's calls go to a backend of its own, where
// the user named a device that only the other backend has (an ALSA PCM of
// their own for recording, the sound server's default for playback).
//
// THREAD SAFETY: as the two backends it holds.
#pragma once

#include <memory>

#include "platform/sound/wave_backend.h"

class SplitWaveBackend final : public WaveBackend {
 public:
  SplitWaveBackend(std::unique_ptr<WaveBackend> input, std::unique_ptr<WaveBackend> output)
      : m_input(std::move(input)), m_output(std::move(output)) {}

  UINT GetNumDevs(WaveDirection direction) override { return Of(direction).GetNumDevs(direction); }
  MMRESULT GetDevCaps(WaveDirection direction, UINT deviceId, WaveDeviceCaps* caps) override {
    return Of(direction).GetDevCaps(direction, deviceId, caps);
  }
  MMRESULT Open(WaveDirection direction, UINT deviceId, const WAVEFORMATEX& format,
                const WaveMessageTarget& target, std::unique_ptr<WaveStream>* stream) override {
    return Of(direction).Open(direction, deviceId, format, target, stream);
  }

 private:
  WaveBackend& Of(WaveDirection direction) {
    return direction == WaveDirection::kIn ? *m_input : *m_output;
  }

  std::unique_ptr<WaveBackend> m_input, m_output;
};
