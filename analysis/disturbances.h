// What disturbed a measurement: the events in a run's stamps and in its
// devices' own figures after which the clock errors, and so the rating,
// tell of the disturbance and not of the sound card's clock. Found on the
// report's own stamps (the store's milliseconds), so that every output
// names the run the report holds.
//
// THREAD SAFETY: plain functions on the caller's data.
#pragma once

#include <string>
#include <vector>

#include "audio/measurement_timing.h"
#include "platform/files/cstring.h"

enum class DisturbanceKind {
  kGap,        // an interval longer than two periods
  kBurst,      // three or more buffers back within a quarter period of each other
  kLostSound,  // the device's overruns (recording) or underruns (playback)
  kStall,      // the device's pointer stood still for half a second or more
  kCutShort,   // the playback ended before its 1001 stamps (the stall rule)
};

struct Disturbance {
  DisturbanceKind kind = DisturbanceKind::kGap;
  bool recording = true;  // the direction
  // The buffer it concerns (a gap: the buffer that ended it; a burst: its
  // first buffer; cut short: the last buffer stamped);
  // -1 when the device does not say when (lost sound, a stall).
  int index = -1;
  // How long: a gap's interval, a burst's span from its first buffer to its
  // last; negative when the kind has no length.
  double ms = -1;
  // How many: a burst's buffers, the device's count of lost sound or
  // stalls; 1 otherwise.
  int count = 1;
};

// A gap is an interval longer than this many periods.
inline constexpr int kGapPeriods = 2;
// A burst is at least this many buffers, each back less than a quarter
// period after the one before. Two can come back in one cycle of a sound
// server whose cycle is a little longer than a buffer (PipeWire's 1024
// frames at 48 kHz, 21.3 ms) on a healthy run; three only after the device
// fell behind.
inline constexpr int kBurstBuffers = 3;
// How long a direction took from its start to its first buffer is no
// disturbance: no figure is made from it (they all come from the intervals
// between stamps), and a sound server may well hold a first capture for
// seconds (PulseAudio's monitor of a null sink that has rendered ahead);
// the record keeps it as a figure of its own (`firstBufferMs`).

// The disturbances of one direction, in the order of the buffers: the gaps
// and bursts, lost sound, stalls, a cut-short end. A
// direction without stamps has none.
std::vector<Disturbance> FindDisturbancesOf(const DirectionTiming& timing, bool recording);
// Both directions', the recording's first.
std::vector<Disturbance> FindDisturbances(const DirectionTiming& recording,
                                          const DirectionTiming& playback);

// The kind's name in the run record: "gap", "burst", "lostSound", "stall",
// "cutShort".
const char* DisturbanceKindName(DisturbanceKind kind);

// One sentence for the user, e.g. "再生: バッファ 312 の前で 612 ms
// 途切れました。" (without the direction's name: "バッファ 312 の前で ...").
CString DisturbanceSentence(const Disturbance& d, bool withDirection = true);

// What the user is told of a disturbed run: a line that says so, each
// disturbance on a line of its own after `bullet`, and what it means for
// the rating, with the advice to measure again. LF lines, no final line
// end. Empty for an undisturbed run.
CString DisturbanceReport(const std::vector<Disturbance>& disturbances, const char* bullet);

// One line for under the verdict of a disturbed run; empty for an
// undisturbed one.
CString DisturbanceNote(const std::vector<Disturbance>& disturbances);
