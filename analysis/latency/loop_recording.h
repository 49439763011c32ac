// What a latency measurement's engine brings back: every frame captured,
// when each capture buffer came back and each output buffer was handed to
// the output, and both devices' position readings. Every time is the steady
// clock's, in nanoseconds.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/latency/device_clock.h"

struct CaptureReturn {
  std::uint64_t endFrame = 0;  // the frames captured up to the end of this buffer
  std::int64_t atNs = 0;       // when the buffer came back to the program
};

// A device counted an overrun, an underrun or a stall: when the program saw
// the count rise.
struct DeviceTrouble {
  std::int64_t atNs = 0;
  bool framesLost = false;  // an input overrun: the capture lost frames here
};

struct LoopRecording {
  unsigned rate = 8000;
  unsigned bufferFrames = 160;         // of an output buffer: 20 ms
  std::vector<std::int16_t> captured;  // in order, from the input's first frame
  std::vector<CaptureReturn> returns;  // in order
  std::vector<std::int64_t> writesNs;  // [b]: output buffer b (frames b * bufferFrames on)
  std::vector<ClockReading> inClock, outClock;
  std::vector<DeviceTrouble> troubles;  // in order
};
