// What a measurement keeps beside the MeasurementStore, whose layout is
// fixed: the completion time of every stamped buffer in microseconds, and
// what each device reported about itself just before it was closed.
//
// Owned by the main window beside its store and handed to the engines
// before their start (SetTiming). Element i of `us` belongs to stamp i of
// the store and is written together with it, from the same clock read
// (timeGetTimeUs()/1000 modulo 2^32 is the stamp).
//
// THREAD SAFETY: as the store: no lock. The engine that runs writes its
// direction; the window reads it only after the engine's done message,
// which is posted after the last write (the device's figures included).
#pragma once

#include <cstdint>

#include "audio/measurement_store.h"
#include "platform/sound/wave_stats.h"

struct DirectionTiming {
  std::uint64_t us[kStoreEntries];  // completion time of buffer i, µs of the monotonic clock
  // The store's stamps and count as the done message found them, copied by
  // the window (the play button zeroes the store's stamps).
  std::uint32_t ms[kStoreEntries];
  std::int32_t count;
  WaveDeviceStats device;  // as read before the close
  bool deviceRead;         // the figures above were read
  // When the measurement was started: the multimedia clock (ms) as the
  // window's start returned, the device open and started. Written by the
  // window on its own thread, before the engine's first buffer.
  std::uint32_t startMs;
  bool started;  // startMs was set
};

struct MeasurementTiming {
  DirectionTiming recording;
  DirectionTiming playback;
  // The devices' own names, as the window's device lines give them
  // (zero-terminated UTF-8; empty when not read).
  char inputName[MAXPNAMEBYTES];
  char outputName[MAXPNAMEBYTES];
};
