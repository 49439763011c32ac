// What an open wave device has seen since it was opened: the figures a
// measurement keeps beside its stamps, so that a run in which the device
// lost sound or stopped answering never looks clean.
//
// These two calls are the layer's own, beside the wave-audio calls; every
// backend's stream answers them (platform/sound/wave_stream.h).
//
// THREAD SAFETY: any thread, on an open device.
#pragma once

#include "platform/sound/wave_api.h"

struct WaveDeviceStats {
  // Overruns (input: the device had sound and nowhere to put it) or
  // underruns (output: the device ran dry while playing) since the open.
  DWORD xruns = 0;
  // Times the device's pointer stood still for half a second or more while
  // it had sound to move (a stalled device or sound server).
  DWORD stalls = 0;
  // The period and the ring the device granted, in frames (0: not known).
  DWORD periodFrames = 0;
  DWORD bufferFrames = 0;
  // The device stopped working (a lost sound server, an unplugged card): it
  // returns no more buffers and refuses new ones; reset and close still work.
  BOOL failed = FALSE;
  // What stands behind the device, e.g. "pulse: default" or "hw: hw:0,0",
  // zero-terminated UTF-8.
  char source[64] = {};
  // The backend that measured: "alsa", "pulse", "pipewire" or "sim",
  // zero-terminated.
  char backend[16] = {};
};

MMRESULT waveInGetStats(HWAVEIN device, WaveDeviceStats* stats);
MMRESULT waveOutGetStats(HWAVEOUT device, WaveDeviceStats* stats);
