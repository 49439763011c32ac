// A device's own clock, from its position readings (frame n passed the
// converter at moment t, platform/sound/wave_position.h): the moment of any
// frame. The line through the readings takes its slope from a least-squares
// fit of them all (but those more than 50 ms from the others' line: a
// stretch before a stall or after a jump) and its place from the earliest
// few of those within 0.45 s of the frame (so that no two probes share
// one): a reading is never early (the frame has
// passed when it is read) but may be late by the device's wake-up and the jitter of its
// completions, so the low edge of the readings is the converter's moment.
//
// THREAD SAFETY: plain values and functions.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

struct ClockReading {
  std::uint64_t frame = 0;
  std::int64_t atNs = 0;  // the steady clock
};

// The moment frame `frame` (not necessarily whole) passed the converter, in
// the readings' nanoseconds; none without at least 8 readings over a
// quarter of a second within 0.45 s of it, or with a rate more than 1 %
// from `rate`. `readings` in the order they were taken.
std::optional<double> FrameMomentNs(const std::vector<ClockReading>& readings, double frame,
                                    unsigned rate);
