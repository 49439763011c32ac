// The measurement's stamps and sound, one contiguous record owned by the
// main window.
//
// THREAD SAFETY: no lock. The engine that runs writes it; the window reads
// it only after the engine's done message, which is posted after the last
// write. The pacing thread reads `audio` during playback, which nothing
// writes then.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kStoreEntries = 1001;  // buffers of a measurement
inline constexpr int kChunkBytes = 320;     // 20 ms at 8000 Hz, 16-bit mono

struct MeasurementStore {
  std::int32_t count;                                 // stamps stored so far
  std::uint32_t stamps[kStoreEntries];                // ms of the multimedia clock
  std::uint8_t audio[kStoreEntries][kChunkBytes];     // chunk i: sound of buffer i
};

static_assert(sizeof(MeasurementStore) == 324328);
static_assert(offsetof(MeasurementStore, audio) == 4008);
