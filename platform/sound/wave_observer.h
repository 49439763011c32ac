// An optional listener on a wave backend: learns the moment a device has a
// buffer ready, just before the buffer's return message is posted. Used by
// the stamp-lag benchmark; the program installs none.
//
// THREAD SAFETY: called on the backend's device thread (the clock's thread
// for the simulated card), with the device's lock held; it must be quick and
// must not call back into the backend.
#pragma once

#include <chrono>

#include "platform/sound/wave_api.h"

class WaveObserver {
 public:
  virtual ~WaveObserver() = default;
  // `input` tells the direction; `readyAt` is when the device had the
  // buffer ready (for ALSA, when the poll reported the period available).
  virtual void OnBufferReady(bool input, const WAVEHDR* header,
                             std::chrono::steady_clock::time_point readyAt) = 0;
};
