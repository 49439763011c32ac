// Where an open wave device is on its own clock: the layer's own calls,
// beside the wave-audio calls, answered for every backend through its
// stream (platform/sound/wave_stream.h).
//
// THREAD SAFETY: any thread, on an open device.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/sound/wave_api.h"

// Frame `frame` of the stream (counted from the first frame it played or
// captured since the open) had passed the device's converter at `at`. `at`
// is on the installed clock's microsecond scale (timeGetTimeUs) as a
// steady-clock time point: on the real clock that is the steady clock
// itself. For the round trip of a sample from the output back to the
// input. Each stream says how close to the true moment its `at` lies.
struct WavePosition {
  std::uint64_t frame = 0;
  std::chrono::steady_clock::time_point at{};
};

// MMSYSERR_INVALHANDLE for a handle that is not open, MMSYSERR_INVALPARAM
// for a null position, MMSYSERR_NOTSUPPORTED while the device has no
// position yet (nothing played or captured).
MMRESULT waveInGetPosition(HWAVEIN device, WavePosition* position);
MMRESULT waveOutGetPosition(HWAVEOUT device, WavePosition* position);
